// Files fetched from another machine over datagrams ("n.download", "n.ftpstop").
//
// The downloader asks for block n (kind 14) and the owner answers with the block and the file's
// size (kind 15); blocks are written in order. One download runs at a time. The blocks gather
// in "DATA\$ftp.part" and only a complete file becomes "DATA\$ftp.tmp", so that name never
// holds a partial file. The owner serves names inside its data folder only, and only to its
// server or its joined players; replies are taken only from the host asked, for the name asked.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t kFileBlockBytes = 7680;
constexpr int32_t kFileNameBytes = 128;
// Datagram sizes: a request and a failure reply; a block reply.
constexpr int32_t kFileRequestBytes = 200;
constexpr int32_t kFileReplyBytes = 7880;
// Where the data starts in a reply (kind, name, status, block, size before it).
constexpr int32_t kFileBlockHeadBytes = 141;
constexpr uint32_t kDownloadTimeoutMs = 5000;
constexpr uint32_t kDownloadResendMs = 1000;

extern const char* const kDownloadFileName;  // "DATA\$ftp.tmp": the finished download
extern const char* const kDownloadPartName;  // the blocks until the last one arrives

// A kind 14 or 15 datagram in fields (little-endian on the wire, byte 0 the kind).
struct FileBlockPacket {
    uint8_t kind = 0;
    char name[kFileNameBytes] = {};
    int32_t status = 0;  // 0 ok, -1 the owner could not open the file
    uint32_t block = 0;
    uint32_t size = 0;   // the whole file's size (replies)
    uint8_t data[kFileBlockBytes] = {};
};
// Fills `out` from a datagram holding at least the head; false when it is shorter. The data
// bytes the datagram carries (0..7680) go to `dataBytes`; `out.name` is taken as it is
// (it need not end in NUL).
bool ReadFileBlockPacket(const uint8_t* data, int32_t size, FileBlockPacket& out, int32_t& dataBytes);
// Writes the packet as `size` bytes (200 or 7880); the bytes beyond the fields are zero, and a
// `size` shorter than the head cuts the head short (for tests of short datagrams).
void WriteFileBlockPacket(const FileBlockPacket& packet, uint8_t* out, int32_t size);

struct DownloadStateRecord {
    int32_t active = 0;
    std::FILE* file = nullptr;  // the partial file being written
    uint32_t host = 0;          // the owner asked
    char fileName[kFileNameBytes] = {};
    uint32_t nextBlock = 0;
    uint32_t fileSize = 0;      // as announced by the first accepted reply
    uint32_t nextRequestTime = 0;  // 0: at once
    uint32_t lastBlockTime = 0;
};
extern DownloadStateRecord DownloadState;

// Fetches `file` from `host` ("Host not found." when it does not resolve); nothing while a
// download runs. The first request goes out with the next download step.
void StartDownload(const char* file, const char* host);
// Stops a running download and removes its partial file.
void CancelDownload();
// The download step: the time-out and the next request; nothing while no download runs.
void RequestFileBlock();
// A reply (kind 15) as the receive loop got it.
void ReceiveFileBlock(const uint8_t* data, int32_t size, uint32_t sender);
// A request (kind 14) as the receive loop got it: answered on the interface it arrived on.
void SendFileBlock(const uint8_t* data, int32_t size, uint32_t sender, int32_t iface);
