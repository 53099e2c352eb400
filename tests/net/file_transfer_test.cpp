#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/console_fixture.h"
#include "core/core.h"
#include "net/net.h"

namespace {

constexpr uint32_t kHost = 0x0A000001u;    // the machine serving files
constexpr uint32_t kClient = 0x0A000002u;  // the machine fetching them
constexpr uint32_t kStranger = 0x0A000009u;

std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

std::vector<uint8_t> Packet(uint8_t kind, const std::string& name, int32_t status, uint32_t block, uint32_t size,
                            int32_t bytes, const std::string& data = "") {
    FileBlockPacket p;
    p.kind = kind;
    std::memcpy(p.name, name.data(), std::min<size_t>(name.size(), kFileNameBytes));
    p.status = status;
    p.block = block;
    p.size = size;
    std::memcpy(p.data, data.data(), std::min<size_t>(data.size(), kFileBlockBytes));
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    WriteFileBlockPacket(p, out.data(), bytes);
    return out;
}

// One process plays both machines over the in-process transport: requests sent to the host
// come back as from the client, and replies sent to the client as from the host. The host
// side serves this test's data folder in server mode, with the client as a joined player.
class FileTransfer : public test::ConsoleTest {
protected:
    InProcessTransport transport{kClient};
    int requests = 0;
    // Sees each datagram on its way; returns how many copies arrive (0 lost, 2 duplicated).
    std::function<int(const InProcessTransport::Datagram&)> wire = [](const InProcessTransport::Datagram&) { return 1; };

    void SetUp() override {
        ConsoleTest::SetUp();
        NetSession = NetSessionRecord{};
        NetSession.serverMode = 1;
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        ServerPlayers[0].used = 1;
        ServerPlayers[0].id = static_cast<int32_t>(kClient);
        FrameTime.gameMs = 1000;
        SetNetTransport(&transport);
    }
    void TearDown() override {
        CancelDownload();
        SetNetTransport(nullptr);
        NetSession = NetSessionRecord{};
        std::memset(ServerPlayers, 0, sizeof ServerPlayers);
        FrameTime.gameMs = 0;
        ConsoleTest::TearDown();
    }
    // Carries every datagram sent until the wire is quiet.
    void Pump() {
        for (int round = 0; round < 1000 && !transport.sent.empty(); ++round) {
            std::deque<InProcessTransport::Datagram> sent;
            sent.swap(transport.sent);
            for (const auto& d : sent) {
                if (d.bytes[0] == kDatagramFileRequest) ++requests;
                const uint32_t from = d.address == kHost ? kClient : kHost;
                for (int copies = wire(d); copies > 0; --copies)
                    transport.Deliver(d.bytes.data(), static_cast<int32_t>(d.bytes.size()), from);
            }
            ReceiveDatagrams();
        }
    }
    void Download(const std::string& name) {
        StartDownload(name.c_str(), "10.0.0.1");
        RequestFileBlock();
        Pump();
    }
    bool Said(const std::string& line) const {
        const auto lines = NewConsoleLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The host's reply to a request from `from` for `name`: {status, datagram size}; {0, 0} for none.
    std::pair<int32_t, int32_t> Ask(const std::vector<uint8_t>& request, uint32_t from = kClient) {
        transport.sent.clear();
        transport.Deliver(request.data(), static_cast<int32_t>(request.size()), from);
        ReceiveDatagrams();
        if (transport.sent.empty()) return {0, 0};
        FileBlockPacket reply;
        int32_t carried = 0;
        const auto& d = transport.sent.front();
        EXPECT_TRUE(ReadFileBlockPacket(d.bytes.data(), static_cast<int32_t>(d.bytes.size()), reply, carried));
        EXPECT_EQ(d.address, from);
        EXPECT_EQ(d.bytes[0], kDatagramFileBlock);
        return {reply.status, static_cast<int32_t>(d.bytes.size())};
    }
};

TEST_F(FileTransfer, FilesOfEveryBlockCountArriveByteExact) {
    struct Case {
        size_t size;
        int blocks;
    };
    for (const Case c : {Case{0, 1}, Case{5, 1}, Case{7680, 1}, Case{7681, 2}, Case{3 * 7680 + 5, 4}}) {
        const std::string bytes = Pattern(c.size);
        folder.Write("data/areas/Demo/Part.bin", bytes);
        requests = 0;
        Download("areas\\demo\\part.bin");
        EXPECT_EQ(DownloadState.active, 0) << c.size;
        EXPECT_EQ(requests, c.blocks) << c.size;
        EXPECT_TRUE(folder.Exists("data/$ftp.tmp")) << c.size;
        EXPECT_EQ(folder.Read("data/$ftp.tmp"), bytes) << c.size;
        EXPECT_FALSE(folder.Exists("data/$ftp.part")) << c.size;
        EXPECT_TRUE(Said("Downloading comlete.")) << c.size;
    }
    const auto lines = NewConsoleLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Downloading: 23045 (of 23045) bytes received."), lines.end());
}

TEST_F(FileTransfer, LostDuplicatedAndStrayBlocksStillGiveTheExactFile) {
    const std::string bytes = Pattern(3 * 7680 + 100);
    folder.Write("data/big.bin", bytes);
    int replies = 0;
    wire = [&](const InProcessTransport::Datagram& d) {
        if (d.bytes[0] != kDatagramFileBlock) return 1;
        ++replies;
        if (replies == 2) return 0;  // block 1 is lost once
        if (replies == 1) return 2;  // block 0 arrives twice
        return 1;
    };
    Download("big.bin");
    EXPECT_EQ(DownloadState.active, 1);  // waiting for block 1
    EXPECT_EQ(DownloadState.nextBlock, 1u);
    EXPECT_TRUE(Said("Incorrect block received."));

    // Nothing is asked again before a second has passed; then the request is repeated.
    FrameTime.gameMs += 500;
    RequestFileBlock();
    EXPECT_TRUE(transport.sent.empty());
    // A stray block 2 from the right host, ahead of its turn, is reported and not written.
    transport.Deliver(Packet(kDatagramFileBlock, "big.bin", 0, 2, uint32_t(bytes.size()), kFileReplyBytes, bytes.substr(2 * 7680)).data(),
                      kFileReplyBytes, kHost);
    ReceiveDatagrams();
    EXPECT_EQ(DownloadState.nextBlock, 1u);
    FrameTime.gameMs += 600;
    RequestFileBlock();
    ASSERT_EQ(transport.sent.size(), 1u);
    Pump();
    EXPECT_EQ(DownloadState.active, 0);
    EXPECT_EQ(folder.Read("data/$ftp.tmp"), bytes);
}

TEST_F(FileTransfer, HostServesOnlyNamesInsideItsDataFolderToKnownPeers) {
    folder.Write("data/ok/file.txt", "fine");
    folder.Write("secret.txt", "outside");
    folder.Write("data/areas/a.bin", "x");
    ASSERT_EQ(::symlink((folder.path() + "/secret.txt").c_str(), (folder.path() + "/data/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(folder.path().c_str(), (folder.path() + "/data/up").c_str()), 0);
    struct Case {
        std::string name;
        bool served;
    };
    const std::string unterminated(kFileNameBytes, 'a');
    for (const Case& c : {Case{"ok\\file.txt", true}, Case{"OK/FILE.TXT", true}, Case{"data\\ok\\file.txt", true},
                          Case{"areas/./a.bin", true}, Case{"..\\secret.txt", false}, Case{"ok/../../secret.txt", false},
                          Case{"ok\\..\\file.txt", false}, Case{"/etc/passwd", false}, Case{"\\ok\\file.txt", false},
                          Case{"C:\\ok\\file.txt", false}, Case{"\\\\srv\\x", false}, Case{"", false}, Case{"data\\", false},
                          Case{"areas", false}, Case{"missing.txt", false}, Case{"link.txt", false},
                          Case{"up/secret.txt", false}, Case{unterminated, false}}) {
        const auto [status, bytes] = Ask(Packet(kDatagramFileRequest, c.name, 0, 0, 0, kFileRequestBytes));
        EXPECT_EQ(status, c.served ? 0 : -1) << c.name;
        EXPECT_EQ(bytes, c.served ? kFileReplyBytes : kFileRequestBytes) << c.name;
    }
    // Strangers get no answer at all; a request too short to hold its fields is dropped.
    EXPECT_EQ(Ask(Packet(kDatagramFileRequest, "ok/file.txt", 0, 0, 0, kFileRequestBytes), kStranger).second, 0);
    EXPECT_EQ(Ask(Packet(kDatagramFileRequest, "ok/file.txt", 0, 0, 0, 140)).second, 0);
    // A client answers its own server too, and nobody else.
    NetSession.serverMode = 0;
    NetSession.serverAddress = kHost;
    EXPECT_EQ(Ask(Packet(kDatagramFileRequest, "ok/file.txt", 0, 0, 0, kFileRequestBytes), kHost).first, 0);
    EXPECT_EQ(Ask(Packet(kDatagramFileRequest, "ok/file.txt", 0, 0, 0, kFileRequestBytes), kClient).second, 0);
}

TEST_F(FileTransfer, DownloaderTakesOnlyTheAskedHostsRepliesForTheAskedName) {
    const std::string bytes = Pattern(7680 + 10);
    folder.Write("data/f.bin", bytes);
    StartDownload("f.bin", "10.0.0.1");
    ASSERT_EQ(DownloadState.active, 1);
    const auto reply = [&](uint32_t from, const std::string& name, uint32_t size, int32_t datagram) {
        transport.Deliver(Packet(kDatagramFileBlock, name, 0, 0, size, datagram, bytes).data(), datagram, from);
        ReceiveDatagrams();
    };
    reply(kStranger, "f.bin", uint32_t(bytes.size()), kFileReplyBytes);  // someone else
    reply(kHost, "g.bin", uint32_t(bytes.size()), kFileReplyBytes);      // another name
    reply(kHost, "f.bin", uint32_t(bytes.size()), 1000);                 // the block does not fit
    reply(kHost, "f.bin", 0xFFFFFFFFu, kFileBlockHeadBytes + 7679);      // one byte short
    EXPECT_EQ(DownloadState.nextBlock, 0u);
    transport.Deliver(Packet(kDatagramFileBlock, "f.bin", -1, 0, 0, kFileRequestBytes).data(), kFileRequestBytes, kStranger);
    ReceiveDatagrams();
    EXPECT_EQ(DownloadState.active, 1);  // a stranger cannot stop it

    reply(kHost, "f.bin", uint32_t(bytes.size()), kFileReplyBytes);
    EXPECT_EQ(DownloadState.nextBlock, 1u);
    // Block 1 announcing another size than block 0 did is ignored.
    transport.Deliver(Packet(kDatagramFileBlock, "f.bin", 0, 1, 99999, kFileReplyBytes).data(), kFileReplyBytes, kHost);
    transport.Deliver(Packet(kDatagramFileBlock, "f.bin", 0, 1, 7680, kFileReplyBytes).data(), kFileReplyBytes, kHost);
    ReceiveDatagrams();
    EXPECT_EQ(DownloadState.nextBlock, 1u);
    EXPECT_EQ(DownloadState.active, 1);
}

TEST_F(FileTransfer, FailuresAndCancelRemoveThePartialFile) {
    folder.Write("data/big.bin", Pattern(3 * 7680));
    folder.Write("data/$ftp.tmp", "an earlier download");
    int replies = 0;
    // Failed by the host after the first block.
    wire = [&](const InProcessTransport::Datagram& d) { return d.bytes[0] == kDatagramFileBlock && ++replies == 2 ? 0 : 1; };
    Download("big.bin");
    EXPECT_FALSE(folder.Exists("data/$ftp.tmp"));  // a new download clears the old result
    EXPECT_TRUE(folder.Exists("data/$ftp.part"));
    transport.Deliver(Packet(kDatagramFileBlock, "big.bin", -1, 1, 0, kFileRequestBytes).data(), kFileRequestBytes, kHost);
    ReceiveDatagrams();
    EXPECT_EQ(DownloadState.active, 0);
    EXPECT_TRUE(Said("Downloading failed by host."));
    EXPECT_FALSE(folder.Exists("data/$ftp.part"));

    // Silence: repeated requests, then the time-out 5 s after the last block.
    wire = [](const InProcessTransport::Datagram&) { return 0; };
    StartDownload("big.bin", "10.0.0.1");
    requests = 0;
    for (int step = 0; step < 60 && DownloadState.active; ++step) {
        FrameTime.gameMs += 100;
        RequestFileBlock();
        Pump();
    }
    EXPECT_EQ(requests, 5);
    EXPECT_EQ(FrameTime.gameMs, 1000 + 5100);  // the sixth step: more than 5000 ms since the start
    EXPECT_TRUE(Said("Downloading failed: time out."));
    EXPECT_FALSE(folder.Exists("data/$ftp.part"));

    // Cancel; a second start while one runs changes nothing.
    StartDownload("big.bin", "10.0.0.1");
    StartDownload("other.bin", "10.0.0.1");
    EXPECT_STREQ(DownloadState.fileName, "big.bin");
    CancelDownload();
    EXPECT_EQ(DownloadState.active, 0);
    EXPECT_FALSE(folder.Exists("data/$ftp.part"));

    // Quitting in the middle of a download takes its partial file along too.
    Download("big.bin");
    EXPECT_EQ(DownloadState.active, 1);
    EXPECT_TRUE(folder.Exists("data/$ftp.part"));
    ShutdownNetwork();
    EXPECT_EQ(DownloadState.active, 0);
    EXPECT_FALSE(folder.Exists("data/$ftp.part"));
    SetNetTransport(&transport);

    // An unknown host starts nothing; nor does a partial file that cannot be made.
    StartDownload("big.bin", "no-such-host.invalid");
    EXPECT_TRUE(Said("Host not found."));
    EXPECT_EQ(DownloadState.active, 0);
    folder.Write("data/$ftp.part/blocker", "");
    StartDownload("big.bin", "10.0.0.1");
    EXPECT_TRUE(Said("Downloading failed: can't create the file."));
    EXPECT_EQ(DownloadState.active, 0);
}

}  // namespace
