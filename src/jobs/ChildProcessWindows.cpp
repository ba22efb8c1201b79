#include "jobs/ChildProcess.h"

#include "jobs/WindowsArguments.h"
#include "text/Utf16.h"

#include <thread>

#include <windows.h>

namespace quorvane {

namespace {

std::wstring wide(const std::string& text)
{
    const std::u16string units = utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}

// Closes a handle when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void reset()
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// A bare name is the system's own tool: looked for in the system folder,
// never in the current one, where CreateProcess would look first.
std::wstring programPath(const std::string& program)
{
    if (program.find('\\') != std::string::npos)
        return wide(program);
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system, length) + L"\\" + wide(program) + L".exe";
}

// The program's words as one command line, read back by the C runtime's
// rules.
std::wstring commandLine(const std::vector<std::string>& words)
{
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    return L"\"" + programPath(words.front()) + L"\" " + wide(windowsArguments(arguments));
}

// What a tool writes to a pipe: UTF-16 behind a byte order mark, or text in
// the console's code page.
std::string textOf(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                             static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return utf8FromUtf16(units);
    }
    const int length = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring units(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), units.data(), length);
    return utf8FromUtf16(std::u16string(units.begin(), units.end()));
}

std::string readAll(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    return bytes;
}

int exitStatusOf(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    return static_cast<int>(status);
}

// This process's environment block with `changes` made; a name matches
// whatever its capitals, as Windows compares them.
std::wstring environmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        bool replaced = false;
        for (const auto& change : changes) {
            const std::wstring name = wide(change.first) + L"=";
            replaced = replaced || _wcsnicmp(entry, name.c_str(), name.size()) == 0;
        }
        if (!replaced)
            block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : changes)
        block.append(wide(name) + L"=" + wide(value)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Starts `words`; the child inherits the handles `startup` names when
// `inherit`, otherwise this program's console.
Handle launch(const std::vector<std::string>& words, STARTUPINFOW& startup, bool inherit,
              const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    std::wstring line = commandLine(words);
    std::wstring block = environmentWith(environment);
    PROCESS_INFORMATION process{};
    // A program whose streams are ours needs no console: started from the
    // window, which has none, it would otherwise flash one of its own.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (inherit ? CREATE_NO_WINDOW : 0);
    if (!CreateProcessW(programPath(words.front()).c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                        flags, block.data(), nullptr, &startup, &process))
        ChildProcess::notStarted(words.front(), static_cast<int>(GetLastError()));
    CloseHandle(process.hThread);
    return Handle(process.hProcess);
}

} // namespace

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& words,
                                       const std::vector<std::pair<std::string, std::string>>& environment)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(outRead.out(), outWrite.out(), &inheritable, 0) ||
        !CreatePipe(errRead.out(), errWrite.out(), &inheritable, 0))
        notStarted(words.front(), static_cast<int>(GetLastError()));
    SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    Handle nothing(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    const Handle process = launch(words, startup, true, environment);
    // Only the child holds the writing ends now: reading ends with it. Both
    // pipes are read at once, so that neither fills while it writes the other.
    outWrite.reset();
    errWrite.reset();
    std::string err;
    std::thread errors([&] { err = readAll(errRead.get()); });
    const std::string out = readAll(outRead.get());
    errors.join();
    return {.status = exitStatusOf(process.get()), .out = textOf(out), .err = textOf(err)};
}

int ChildProcess::runAttached(const std::vector<std::string>& words)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return exitStatusOf(launch(words, startup, false).get());
}

} // namespace quorvane
