/*
 * Moves a file between machines in fixed-size blocks over datagrams, one request and one reply per
 * block. The downloader keeps everything in DownloadState: StartDownload opens the part file, and
 * RequestFileBlock asks for nextBlock, resends each second and gives up after the time-out.
 * ReceiveFileBlock checks each reply, appends it and asks for the next block until the announced
 * size is written. The owner's SendFileBlock reads the asked block of a file inside its data
 * folder and answers with it or with status -1. Both sides go through ReadFileBlockPacket and
 * WriteFileBlockPacket for the byte layout.
 */
#include "net/file_transfer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/core.h"
#include "net/network.h"
#include "net/network_transport.h"
#include "net/udp_transport.h"
#include "net/wire_bytes_local.h"
#include "platform/platform.h"

const char* const kDownloadFileName = "DATA\\$ftp.tmp";
const char* const kDownloadPartName = "DATA\\$ftp.part";

DownloadStateRecord DownloadState;

namespace {

// Head layout: byte 0 the kind, the 128 name bytes from byte 1, then status, block and size as
// 4-byte fields at 129, 133 and 137; data starts at 141.
constexpr int32_t kNameOffset = 1;
constexpr int32_t kStatusOffset = 129;
constexpr int32_t kBlockOffset = 133;
constexpr int32_t kSizeOffset = 137;

// Closes and removes the partial file; the download is over.
void EndDownload() {
    if (DownloadState.file) std::fclose(DownloadState.file);
    DownloadState.file = nullptr;
    DownloadState.active = 0;
    platform::DeleteFile(kDownloadPartName);
}

void FailDownload(const char* text) {
    // The download is ended before printing, so the part file is already removed whatever the
    // message.
    EndDownload();
    ConsolePrint(text);
}

// The data folder's file a peer asked for: the name must end in NUL inside its field, and is
// taken relative to the data folder (a leading "data" component names the same folder).
std::FILE* OpenServedFile(const char (&field)[kFileNameBytes]) {
    const void* end = std::memchr(field, 0, sizeof field);
    if (!end) return nullptr;
    std::string_view name(field, static_cast<size_t>(static_cast<const char*>(end) - field));
    // Example: "data\maps\x" or "DATA/maps/x" becomes "maps\x"; a bare "data\" is only five bytes
    // and keeps its prefix.
    if (name.size() > 5 && (name[4] == '\\' || name[4] == '/') && EqualNoCase(std::string(name.substr(0, 4)).c_str(), "data"))
        name.remove_prefix(5);
    if (name.empty()) return nullptr;
    return platform::OpenFileInside("data", name);
}

// Fills the packet's size and data with the requested block of `f`. A block past the end
// carries nothing (a downloader never asks for one); a read that comes up short fails rather
// than sending stale bytes.
bool ReadServedBlock(std::FILE* f, FileBlockPacket& packet) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const int64_t fileSize = std::ftell(f);
    // A file above 32 bits could not be described by the 32-bit size field, so it is refused.
    if (fileSize < 0 || fileSize > int64_t(UINT32_MAX)) return false;
    // Example: for a 20000-byte file, block 2 starts at 15360 and wanted is min(4640, 7680) =
    // 4640.
    const uint64_t offset = uint64_t(packet.block) * kFileBlockBytes;
    const size_t wanted =
        offset < uint64_t(fileSize) ? static_cast<size_t>(std::min<uint64_t>(uint64_t(fileSize) - offset, kFileBlockBytes)) : 0;
    // Zeroing first means the tail of a short last block goes out as zeros, not as the request's
    // bytes.
    std::memset(packet.data, 0, sizeof packet.data);
    if (wanted > 0 && (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(packet.data, 1, wanted, f) != wanted))
        return false;
    // The size field carries the whole file's length; the receiver derives each block's length
    // from it and the block number.
    packet.size = static_cast<uint32_t>(fileSize);
    return true;
}

void SendReply(FileBlockPacket& reply, int32_t size, uint32_t to, int32_t iface) {
    uint8_t bytes[kFileReplyBytes];
    // Every reply is sent as kind 15 whatever kind byte the request carried.
    reply.kind = kDatagramFileBlock;
    WriteFileBlockPacket(reply, bytes, size);
    SendDatagram(bytes, size, to, iface);
}

} // namespace

bool ReadFileBlockPacket(const uint8_t* data, int32_t size, FileBlockPacket& out, int32_t& dataBytes) {
    if (!data || size < kFileBlockHeadBytes) return false;
    out.kind = data[0];
    std::memcpy(out.name, data + kNameOffset, kFileNameBytes);
    out.status = static_cast<int32_t>(Get32(data + kStatusOffset));
    out.block = Get32(data + kBlockOffset);
    out.size = Get32(data + kSizeOffset);
    // Example: a 200-byte request yields 59 data bytes; a 7880-byte reply yields min(7739, 7680) =
    // 7680.
    dataBytes = std::min(size - kFileBlockHeadBytes, kFileBlockBytes);
    std::memcpy(out.data, data + kFileBlockHeadBytes, static_cast<size_t>(dataBytes));
    return true;
}

void WriteFileBlockPacket(const FileBlockPacket& packet, uint8_t* out, int32_t size) {
    if (!out || size <= 0) return;
    // The head is built whole and then cut to `size`: a short datagram gets a short head.
    uint8_t head[kFileBlockHeadBytes] = {};
    head[0] = packet.kind;
    std::memcpy(head + kNameOffset, packet.name, kFileNameBytes);
    Put32(head + kStatusOffset, static_cast<uint32_t>(packet.status));
    Put32(head + kBlockOffset, packet.block);
    Put32(head + kSizeOffset, packet.size);
    // The whole output is cleared first, so a 200-byte request's 59 bytes after the head are zero
    // unless the packet's data says otherwise.
    std::memset(out, 0, static_cast<size_t>(size));
    std::memcpy(out, head, static_cast<size_t>(std::min(size, kFileBlockHeadBytes)));
    const int32_t room = std::min(size - kFileBlockHeadBytes, kFileBlockBytes);
    if (room > 0) std::memcpy(out + kFileBlockHeadBytes, packet.data, static_cast<size_t>(room));
}

void StartDownload(const char* file, const char* host) {
    // A start while a download runs is ignored, not queued.
    if (DownloadState.active || !file || !host) return;
    const uint32_t address = ResolveHostAddress(host);
    if (address == 0) {
        ConsolePrint("Host not found.");
        return;
    }
    // The reset restarts the block counter, the announced size and both times.
    DownloadState = DownloadStateRecord{};
    // A longer name is cut to 127 characters; replies are later matched against all 128 bytes,
    // trailing zeros included.
    std::snprintf(DownloadState.fileName, sizeof DownloadState.fileName, "%s", file);
    DownloadState.host = address;
    // No file of an earlier download survives the start of a new one.
    platform::DeleteFile(kDownloadFileName);
    platform::DeleteFile(kDownloadPartName);
    DownloadState.file = platform::OpenFile(kDownloadPartName, "wb");
    // On failure active stays 0, so neither the download step nor a reply touches this download.
    if (!DownloadState.file) {
        ConsolePrint("Downloading failed: can't create the file.");
        return;
    }
    DownloadState.active = 1;
    // The value 0 lets the next RequestFileBlock send at once, and lastBlockTime starts the
    // time-out clock.
    DownloadState.nextRequestTime = 0;
    DownloadState.lastBlockTime = TimeNow();
}

void CancelDownload() {
    if (DownloadState.active) EndDownload();
}

void RequestFileBlock() {
    if (!DownloadState.active) return;
    const uint32_t now = TimeNow();
    // The difference is taken unsigned and read as signed, so the check holds across a wrap of
    // TimeNow; 5001 ms without a block ends the download.
    if (static_cast<int32_t>(now - DownloadState.lastBlockTime) > static_cast<int32_t>(kDownloadTimeoutMs)) {
        FailDownload("Downloading failed: time out.");
        return;
    }
    // While a request is pending, it is repeated only after nextRequestTime has passed.
    if (DownloadState.nextRequestTime != 0 && static_cast<int32_t>(now - DownloadState.nextRequestTime) <= 0) return;
    FileBlockPacket request;
    request.kind = kDatagramFileRequest;
    std::memcpy(request.name, DownloadState.fileName, kFileNameBytes);
    request.block = DownloadState.nextBlock;
    uint8_t bytes[kFileRequestBytes];
    WriteFileBlockPacket(request, bytes, kFileRequestBytes);
    SendDatagram(bytes, kFileRequestBytes, DownloadState.host, -1);
    DownloadState.nextRequestTime = now + kDownloadResendMs;
    if (DownloadState.nextRequestTime == 0) DownloadState.nextRequestTime = 1;  // 0 means "at once"
}

void ReceiveFileBlock(const uint8_t* data, int32_t size, uint32_t sender) {
    if (!DownloadState.active || sender != DownloadState.host) return;
    // The packet holds a 7680-byte data array; being static keeps it off the stack.
    static FileBlockPacket reply;
    int32_t carried = 0;
    if (!ReadFileBlockPacket(data, size, reply, carried) || reply.kind != kDatagramFileBlock) return;
    if (std::memcmp(reply.name, DownloadState.fileName, kFileNameBytes) != 0) return;  // not what was asked
    if (reply.status == -1) {
        FailDownload("Downloading failed by host.");
        return;
    }
    // Any other nonzero status is dropped without ending the download, and the resend and time-out
    // carry on.
    if (reply.status != 0) return;
    // A repeated or out-of-order block is dropped; the next resend asks for nextBlock again.
    if (reply.block != DownloadState.nextBlock) {
        ConsolePrint("Incorrect block received.");
        return;
    }
    const uint64_t offset = uint64_t(reply.block) * kFileBlockBytes;
    // After the first block, every reply must announce the size the first accepted one gave.
    if (DownloadState.nextBlock > 0 && reply.size != DownloadState.fileSize) return;
    // The block must start inside the file; the only exception is an empty file, taken as block 0
    // with no data.
    if (!(offset < reply.size || (reply.size == 0 && reply.block == 0))) return;
    // Example: size 20000, block 2 gives count = min(20000 - 15360, 7680) = 4640; an empty file
    // gives count 0.
    const int32_t count = static_cast<int32_t>(std::min<uint64_t>(reply.size - offset, kFileBlockBytes));
    if (carried < count) return;  // the datagram does not hold the block it announces
    DownloadState.fileSize = reply.size;

    char line[96];
    std::snprintf(line, sizeof line, "Downloading: %u (of %u) bytes received.", static_cast<uint32_t>(offset + count),
                  reply.size);
    ConsoleSetLine(line);
    ++DownloadState.nextBlock;
    DownloadState.nextRequestTime = 0;
    DownloadState.lastBlockTime = TimeNow();
    // A count of 0 writes nothing and goes straight to the finish below.
    if (count > 0 && std::fwrite(reply.data, 1, static_cast<size_t>(count), DownloadState.file) != static_cast<size_t>(count)) {
        FailDownload("Downloading failed: can't write the file.");
        return;
    }
    if (offset + count < reply.size) {
        // Since nextRequestTime was just cleared, the next block is asked for now rather than
        // after the resend delay.
        RequestFileBlock();
        return;
    }
    const bool closed = std::fclose(DownloadState.file) == 0;
    DownloadState.file = nullptr;
    // The part file must close cleanly before the rename; otherwise the finished name is never
    // created.
    if (!closed || !platform::RenameFile(kDownloadPartName, kDownloadFileName)) {
        FailDownload("Downloading failed: can't write the file.");
        return;
    }
    DownloadState.active = 0;
    ConsolePrint("Downloading comlete.");
}

void SendFileBlock(const uint8_t* data, int32_t size, uint32_t sender, int32_t iface) {
    static FileBlockPacket packet;
    int32_t carried = 0;
    // Requests from senders that are not known peers get no answer at all.
    if (!IsKnownPeer(sender) || !ReadFileBlockPacket(data, size, packet, carried)) return;
    std::FILE* f = OpenServedFile(packet.name);
    const bool read = f && ReadServedBlock(f, packet);
    if (f) std::fclose(f);
    // Status is -1 when the name is refused, the file cannot be opened or a read falls short. The
    // name stays as asked, so the downloader's name check accepts the failure.
    packet.status = read ? 0 : -1;
    if (!read) packet.size = 0;
    // A failure goes out as 200 bytes, which still holds the full head the downloader's reader
    // needs.
    SendReply(packet, read ? kFileReplyBytes : kFileRequestBytes, sender, iface);
}
