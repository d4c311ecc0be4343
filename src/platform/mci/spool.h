#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/pcmformat.h"

namespace tarvo::platform::mci {

// The file a growing recording is written to, so that memory stays flat however long it
// runs. Samples pass through a bounded in-memory buffer to a writer thread; the file is
// synced to disk at least once a second while it grows.
//
// Room ahead: the writer keeps disk blocks allocated past the bytes written (fallocate with
// the file's size unchanged, so the .pcm file's length is always the bytes written) for at
// least roomAheadBytes(): the buffer's size and one second more. When that room can no
// longer be extended the disk counts as full (writeError() says ENOSPC) although no write
// failed: the producer stops there, and everything already appended still fits into the
// room kept, so drain() succeeds and nothing held in memory is lost. Where the file system
// cannot allocate ahead, a full disk shows as a failing write instead.
//
// Files, in the given folder: spool-<pid>-<n>.pcm (the raw samples, nothing else) and
// spool-<pid>-<n>.info (text lines "pid=", "samplespersec=", "channels=",
// "bitspersample=", "started=" with the UTC start as YYYY-MM-DDTHH:MM:SSZ). Both are
// removed by the destructor unless keep() was called; after a crash they stay for recovery. The
// .pcm file is held under an exclusive flock() for the spool's lifetime, so another process can
// tell a spool whose owner still runs (lock refused) from one left behind (lock granted).
class Spool {
public:
    static constexpr std::size_t kDefaultBufferBytes = 1u << 20;

    // Creates the folder when missing and both files; null when that fails.
    static std::unique_ptr<Spool> create(const std::string& folder, const PcmFormat& format,
                                         std::size_t bufferBytes = kDefaultBufferBytes);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Adds samples; one producer at a time, any thread. Blocks while the buffer is full
    // and the writer works, unless release() was called; while the writer fails (disk full)
    // samples that find no room are dropped and counted in lostBytes(). Samples already
    // buffered stay readable.
    void append(const std::uint8_t* data, std::size_t lengthBytes);

    // For a producer about to end (its input closing) while the disk may stall: an append
    // waiting for room returns, and until hold() samples that find the buffer full are kept
    // in memory beyond it (in order, readable, written once the buffer has room) instead of
    // waiting. Nothing is dropped that the writer could still write.
    void release();
    // Appends wait for room again when the buffer is full.
    void hold();
    // Bytes kept in memory beyond the buffer since release(), not yet in it.
    std::uint64_t overflowBytes() const;

    // Bytes kept so far (in the file or on their way to it). Cheap.
    std::uint64_t lengthBytes() const { return length_.load(std::memory_order_acquire); }
    // Bytes dropped because the file could not be written.
    std::uint64_t lostBytes() const { return lost_.load(std::memory_order_acquire); }

    // Waits until every byte appended before the call is in the file. False when the
    // writer is failing; the bytes then stay buffered and the writer keeps retrying.
    bool drain();

    // Bytes in the file so far, and bytes appended that are not in it yet (in the buffer or
    // beyond it). Cheap.
    std::uint64_t writtenBytes() const;
    std::uint64_t unwrittenBytes() const;
    // How long the writer has been waiting for the disk in its current call (a write, an
    // allocation ahead or a sync); zero while it is not in one. A disk that stalls shows here
    // while everything appended stays readable from memory.
    std::chrono::milliseconds diskWait() const;

    // ENOSPC once the room ahead could not be extended (the disk is full; what was appended
    // is still written), else the errno of the writer's last failed write while it is
    // failing; 0 while the spool takes samples.
    int writeError() const;

    // The room kept allocated ahead of the bytes written, in bytes.
    std::uint64_t roomAheadBytes() const { return roomAhead_; }
    // Bytes that can still be appended before the disk counts as full, when the disk has
    // `freeBytes` free: the free bytes and the room already allocated, less the room kept
    // ahead.
    std::uint64_t appendableBytes(std::uint64_t freeBytes) const;

    // Reads up to `lengthBytes` bytes of the recording at `offsetBytes` (from the file, or
    // from the buffer for bytes the writer has not written yet); returns the count read.
    std::size_t readAt(std::uint64_t offsetBytes, std::uint8_t* data,
                       std::size_t lengthBytes) const;

    // The destructor then writes what is still buffered, gives back the room allocated
    // ahead, syncs the file and leaves both files behind (unlocked), for a later run to offer
    // the recording for recovery.
    void keep();

    int fileDescriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    const std::string& infoPath() const { return infoPath_; }
    const PcmFormat& format() const { return format_; }

private:
    Spool(int fd, std::string path, std::string infoPath, const PcmFormat& format,
          std::size_t bufferBytes);
    void writerLoop();
    // Writer thread, lock held: makes sure the room ahead covers `bytes` more; sets full_
    // when the disk has no room for it. The lock is released during the allocation.
    void reserveAhead(std::unique_lock<std::mutex>& lock, std::size_t bytes);
    // Lock held: moves overflow bytes into the buffer as far as it has room.
    void takeOverflow();

    const int fd_;
    const std::string path_;
    const std::string infoPath_;
    const PcmFormat format_;

    // The buffer between the capture and the writer, left uninitialised: only the part a
    // recording reaches is ever touched.
    const std::size_t ringBytes_;
    const std::unique_ptr<std::uint8_t[]> ring_;
    // The writer writes once this much is buffered (or after a short wait): a batch never
    // needs more than half the buffer, so a small buffer does not wait for the timeout.
    const std::size_t batchBytes_;
    std::size_t head_ = 0;  // next byte to fill
    std::size_t tail_ = 0;  // next byte to write to the file
    std::size_t used_ = 0;
    std::uint64_t writtenBytes_ = 0;
    int writeError_ = 0;  // errno of the failing write; 0 while writes succeed
    const std::uint64_t roomAhead_;
    std::uint64_t allocatedBytes_ = 0;  // file offset up to which blocks are allocated
    bool allocating_ = true;            // false where the file system cannot allocate ahead
    bool full_ = false;                 // the room ahead could not be extended
    bool stopping_ = false;
    // When the writer's current disk call began; the epoch while it is in none.
    std::chrono::steady_clock::time_point diskCallSince_{};
    bool flushWanted_ = false;  // drain() waits: write what is buffered at once
    bool keep_ = false;         // see keep()
    bool released_ = false;     // see release()
    // Bytes appended after release() that found the buffer full, oldest first; the first
    // chunk's bytes before overflowFront_ are in the buffer already.
    std::deque<std::vector<std::uint8_t>> overflow_;
    std::size_t overflowFront_ = 0;
    std::uint64_t overflowBytes_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable dataReady_;  // writer waits for samples
    std::condition_variable spaceFree_;  // producer waits for room
    std::condition_variable written_;    // drain() waits for the writer

    std::atomic<std::uint64_t> length_{0};
    std::atomic<std::uint64_t> lost_{0};
    std::thread writer_;
};

}  // namespace tarvo::platform::mci
