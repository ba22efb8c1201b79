#include "server/ServerLogin.h"

#include "connections/SavedConnection.h"

#include <utility>

namespace quorvane {

ServerLogin ServerLogin::of(SavedConnection saved)
{
    return {std::move(saved.host), saved.port, std::move(saved.user), std::move(saved.pass),
            std::move(saved.unreadablePass)};
}

} // namespace quorvane
