// The window game's side of the world table: games sent to a karvold-server, from a queue of files
// in the data folder, by a thread of their own (never in a frame's path), kept until answered.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t WORLD_NOTICE_SIZE = 96;

// Starts sending to the server at url (http:// or https://) from the queue folder queueDir (made
// when missing): what an earlier run left there goes first. Returns 0, with one line on standard
// error, for an address that is not one or a folder that cannot be made.
int32_t worldStart(const char* url, const char* queueDir);
// Queues a finished game, its initials (A-Z, 0-9 and space, as the table takes them) and its
// recording, as a file synced into the queue folder; the thread sends it. Returns 0 when the
// file cannot be written (nothing is queued then).
int32_t worldQueueGame(const char* initials, const char* recording, size_t length);
// The latest answer's notice for the strip ("WORLD RANK 3", "WORLD: REJECTED - ..."), into text,
// once; 0 when there is none new.
int32_t worldTakeNotice(char* text, size_t size);
// Games in the queue folder that are still to be sent.
int32_t worldQueued();
// Lets the thread go (a send under way ends with the process; its file stays queued).
void worldStop();
