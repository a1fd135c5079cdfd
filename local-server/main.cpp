// skirmora-server: a local game server for playing and testing against.
#include "CommitQueue.h"
#include "GameCommands.h"
#include "GameDatabase.h"
#include "HttpServer.h"
#include "RelayServer.h"
#include "ScriptedMode.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void usage() {
    fprintf(stderr,
            "usage: skirmora-server [options]\n"
            "  --address A        listen on this IPv4 address (default 127.0.0.1, loopback only)\n"
            "  --port N           port (default 8103; 0 picks a free one)\n"
            "  --port-file F      write the port taken to this file once listening\n"
            "  --db F             SQLite database file (default: in memory)\n"
            "  --script DIR       fixtures: <name>.reply canned bodies, <name>.fault faults\n"
            "  --log F            append every request to this file, one JSON object a line\n"
            "  --tls-cert F --tls-key F   serve https with this PEM certificate and key\n"
            "  --pvp-port N --chat-port N   WebSocket relays (default 8105, 8104; 0 picks free ones)\n"
            "  --relay-port-file F   write the relays' ports (pvp chat) to this file once listening\n"
            "  --version-code N --maintenance N --reward-code A_B --reward-msg TEXT\n");
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    skirmora::ServerOptions options;
    skirmora::VersionSettings version;
    std::string database = ":memory:";
    std::string script;
    std::string logPath;
    std::string portFile;
    std::string relayPortFile;
    skirmora::RelayOptions relays;
    bool relayPortsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&](std::string& into) {
            if (!value) return false;
            into = value;
            ++i;
            return true;
        };
        std::string port, certificate, key;
        bool ok = true;
        if (arg == "--address")
            ok = take(options.address);
        else if (arg == "--port" && (ok = take(port)))
            options.port = static_cast<uint16_t>(atoi(port.c_str()));
        else if (arg == "--port-file")
            ok = take(portFile);
        else if (arg == "--pvp-port" && (ok = take(port)))
            relays.pvpPort = atoi(port.c_str()), relayPortsGiven = true;
        else if (arg == "--chat-port" && (ok = take(port)))
            relays.chatPort = atoi(port.c_str()), relayPortsGiven = true;
        else if (arg == "--relay-port-file")
            ok = take(relayPortFile);
        else if (arg == "--db")
            ok = take(database);
        else if (arg == "--script")
            ok = take(script);
        else if (arg == "--log")
            ok = take(logPath);
        else if (arg == "--tls-cert")
            ok = take(certificate) && readFile(certificate, options.tlsCertificate);
        else if (arg == "--tls-key")
            ok = take(key) && readFile(key, options.tlsKey);
        else if (arg == "--version-code")
            ok = take(version.versionCode);
        else if (arg == "--maintenance")
            ok = take(version.maintenance);
        else if (arg == "--reward-code")
            ok = take(version.rewardCode);
        else if (arg == "--reward-msg")
            ok = take(version.rewardMessage);
        else
            ok = false;
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (options.tlsCertificate.empty() != options.tlsKey.empty()) {
        usage();
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    skirmora::GameDatabase db;
    if (!db.open(database)) return 1;
    skirmora::GameCommands commands(db, version, [] { return static_cast<int64_t>(time(nullptr)); });
    skirmora::CommitQueue queue(db, commands);
    queue.start();
    skirmora::ScriptedMode scripted(script, logPath);
    skirmora::HttpServer server(queue, scripted);
    if (!server.start(options)) {
        fprintf(stderr, "skirmora-server: cannot listen on %s:%u\n", options.address.c_str(), options.port);
        return 1;
    }
    relays.address = options.address;
    skirmora::RelayServer relayServer;
    // Servers started for HTTP alone (tests run several at once) go on without the
    // default relay ports when another server holds them.
    if (!relayServer.start(relays)) {
        fprintf(stderr, "skirmora-server: cannot open the relays on %s:%d and %d\n", relays.address.c_str(),
                relays.pvpPort, relays.chatPort);
        if (relayPortsGiven) return 1;
    }
    if (!relayPortFile.empty()) {
        std::string temporary = relayPortFile + ".part";
        FILE* fp = fopen(temporary.c_str(), "w");
        if (fp) {
            fprintf(fp, "%d %d\n", relayServer.pvpPort(), relayServer.chatPort());
            fclose(fp);
            rename(temporary.c_str(), relayPortFile.c_str());
        }
    }
    if (!portFile.empty()) {
        std::string temporary = portFile + ".part";
        FILE* fp = fopen(temporary.c_str(), "w");
        if (fp) {
            fprintf(fp, "%u\n", server.port());
            fclose(fp);
            rename(temporary.c_str(), portFile.c_str());
        }
    }
    printf("skirmora-server listening on %s://%s:%u\n", options.tlsCertificate.empty() ? "http" : "https",
           options.address.c_str(), server.port());
    fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    relayServer.stop();
    server.stop();
    queue.stop();
    return 0;
}
