// tds-test-server: the TDS test server as a program, for benchmarks and for
// trying Quorvane by hand. See TdsServerCommandLine::usage().

#include "TdsServerCommandLine.h"
#include "TdsTestServer.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <pthread.h>

using quorvane::test::TdsServerCommandLine;
using quorvane::test::TdsTestServer;

namespace {

// Signals are taken synchronously with sigwait; they are blocked before the
// server starts its threads so that none of those threads receives them.
sigset_t controlSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

void serveUntilStopped(TdsTestServer& server, const sigset_t& signals)
{
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0)
            continue;
        if (signal == SIGUSR1)
            server.dropConnections();
        else if (signal == SIGUSR2)
            server.stopListening();
        else
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    TdsServerCommandLine line;
    try {
        line = TdsServerCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "tds-test-server: " << error.what() << "\nTry 'tds-test-server --help'.\n";
        return 2;
    }
    if (line.help) {
        std::cout << TdsServerCommandLine::usage();
        return 0;
    }
    try {
        sigset_t signals = controlSignals();
        // A line per client cancel, for whoever drives the program to see
        // that the cancel reached the server.
        line.options.onAttention = [] { std::cout << "attention" << std::endl; };
        TdsTestServer server(line.options);
        std::cout << "port " << server.port() << std::endl;
        serveUntilStopped(server, signals);
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "tds-test-server: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
