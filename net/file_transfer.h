// Files fetched from another machine over datagrams ("n.download", "n.ftpstop").
//
// Arrives with the network work; until then nothing is fetched.
#pragma once

// Fetches `file` from `host`, and stops a running fetch.
void StartDownload(const char* file, const char* host);
void CancelDownload();
// The download step: the time-out and the next request; nothing while no download runs.
void RequestFileBlock();
