// A console line from another machine, with remote lines allowed and the sender the server.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "net/net.h"

FUZZ_TARGET(remote_command) {
    fuzz::ResetConsole();
    NetSession = NetSessionRecord{};
    NetSession.serverAddress = 0x0A000001u;
    NetVars.remoteconsole = 1;
    const int32_t n = static_cast<int32_t>(size < 65536 ? size : 65536);
    fuzz::Guarded([&] { HandleRemoteCommand(data, n, 0x0A000001u); });
    NetVars.remoteconsole = 0;
    NetSession = NetSessionRecord{};
    fuzz::ResetConsole();
}
