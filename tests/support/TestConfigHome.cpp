// Linked into every test program: the process, and every program it starts,
// keeps the key of the saved passwords in a configuration folder of its own,
// never in the user's real ~/.config, and no service credential from the
// environment takes part.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

class TestConfigHome {
public:
    TestConfigHome() : owner_(::getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-config-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
        ::unsetenv("CREDENTIALS_DIRECTORY");
    }
    ~TestConfigHome()
    {
        // A forked child that exits normally must not take the folder along.
        if (::getpid() != owner_)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestConfigHome(const TestConfigHome&) = delete;
    TestConfigHome& operator=(const TestConfigHome&) = delete;

private:
    pid_t owner_;
    std::string path_;
};

const TestConfigHome testConfigHome;

} // namespace
