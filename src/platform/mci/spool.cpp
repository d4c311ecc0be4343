/*
 * Implements the recording spool. append() copies samples into a ring buffer under mutex_, and a
 * writer thread started by the constructor moves them to the .pcm file in batches, allocating disk
 * room ahead and syncing now and then. After release(), samples that find the ring full go to an
 * overflow queue, which the writer feeds back into the ring in order. length_ counts every byte
 * accepted and writtenBytes_ those in the file, so any offset lies first in the file, then in the
 * ring, then in the overflow; readAt() relies on that. dataReady_ wakes the writer, spaceFree_ the
 * producer and written_ a drain().
 */
#include "platform/mci/spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include "common/writeall.h"

namespace tarvo::platform::mci {
namespace {

using Clock = std::chrono::steady_clock;
// The writer calls fdatasync at most this often, and only when bytes were written since the last
// sync.
constexpr auto kSyncInterval = std::chrono::milliseconds(500);
// The writer collects this much (or waits this long) before a write, so a recording costs a
// few system calls a second rather than one per captured fragment.
constexpr std::size_t kBatchBytes = 64 * 1024;
// The writer wakes at least this often, so a trickle of samples below a batch still reaches the
// file.
constexpr auto kBatchInterval = std::chrono::milliseconds(100);
// After a failed write the writer waits this long before trying again, unless the spool is
// stopping.
constexpr auto kRetryInterval = std::chrono::milliseconds(250);

// Allocates disk blocks for [offset, offset + length) without changing the file's size.
// 0, or the errno of the failure.
int allocateKeepingSize(int fd, std::uint64_t offset, std::uint64_t length) {
    // An interrupted call is simply repeated; any other failure is handed back as its errno.
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(length)) == 0)
            return 0;
        if (errno != EINTR) return errno;
    }
}

// These errors all mean there is no room for more: no space, a quota reached, or a file grown past
// its limit.
bool isFullDisk(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

bool writeAll(int fd, std::string_view text) {
    return WriteAll(fd, text.data(), text.size());
}

// gmtime_r fills a local tm, so concurrent callers do not share one. The 20-character stamp and
// its terminator fit the 32-byte buffer.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

// The folder's creation error is not checked here: a folder that cannot be had shows as the open
// below failing, which returns null. Names are tried from spool-<pid>-0 upward, and O_EXCL skips
// any name already present.
std::unique_ptr<Spool> Spool::create(const std::string& folder, const PcmFormat& format,
                                     std::size_t bufferBytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string prefix = folder + "/spool-" + std::to_string(::getpid()) + "-";
    // Returns null when all 100000 numbers for this pid are taken.
    for (int n = 0; n < 100000; ++n) {
        const std::string path = prefix + std::to_string(n) + ".pcm";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return nullptr;
        // The exclusive lock is what marks the spool as owned by a running process. Without it the
        // spool cannot serve, so the new .pcm file is removed again.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::unlink(path.c_str());
            ::close(fd);
            return nullptr;
        }
        const std::string infoPath = prefix + std::to_string(n) + ".info";
        // O_TRUNC, because a .info file of the same number may remain while its .pcm is gone; its
        // text is replaced.
        const int info = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string text = "pid=" + std::to_string(::getpid()) +
                                 "\nsamplespersec=" + std::to_string(format.samplesPerSec) +
                                 "\nchannels=" + std::to_string(format.channels) +
                                 "\nbitspersample=" + std::to_string(format.bitsPerSample) +
                                 "\nstarted=" + utcNow() + "\n";
        // Synced by the writer thread as it starts, so that creating a spool never waits for
        // the disk.
        const bool infoOk = info >= 0 && writeAll(info, text);
        if (info >= 0) ::close(info);
        if (!infoOk) {
            ::unlink(infoPath.c_str());
            ::unlink(path.c_str());
            ::close(fd);
            return nullptr;
        }
        // The constructor is private, so make_unique cannot reach it.
        return std::unique_ptr<Spool>(new Spool(fd, path, infoPath, format, bufferBytes));
    }
    return nullptr;
}

// With the default 1 MiB buffer and 11025 Hz mono 8-bit, batchBytes_ is 65536 and roomAhead_ is
// 1048576 + 11025 = 1059601. A 4096-byte buffer gets batches of 2048. writer_ is declared last, so
// the thread starts only after every member it touches is initialised.
Spool::Spool(int fd, std::string path, std::string infoPath, const PcmFormat& format,
             std::size_t bufferBytes)
    : fd_(fd),
      path_(std::move(path)),
      infoPath_(std::move(infoPath)),
      format_(format),
      ringBytes_(std::max<std::size_t>(bufferBytes, 4096)),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(ringBytes_)),
      batchBytes_(std::min(kBatchBytes, ringBytes_ / 2)),
      roomAhead_(ringBytes_ + std::max<std::uint32_t>(format.bytesPerSec(), 1)),
      writer_([this] { writerLoop(); }) {}

Spool::~Spool() {
    bool keep = false;
    {
        std::lock_guard lock(mutex_);
        keep = keep_;
    }
    // The buffered bytes are written before stopping_ is set, because once it is set the writer
    // quits without writing more.
    if (keep) drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wakes the writer wherever it waits, and any append blocked for room, so both see stopping_.
    dataReady_.notify_all();
    spaceFree_.notify_all();
    writer_.join();
    if (keep) {
        // A truncation to the length written gives back the blocks allocated past it.
        if (allocatedBytes_ > writtenBytes_) {
            // Retried on EINTR. Truncating to writtenBytes_ leaves the length as the bytes written
            // and frees the blocks reserved past it.
            while (::ftruncate(fd_, static_cast<off_t>(writtenBytes_)) != 0 && errno == EINTR) {
            }
        }
        ::fdatasync(fd_);
    } else {
        // Removed while still locked, so that no recovery scan takes it for one left behind.
        ::unlink(path_.c_str());
        ::unlink(infoPath_.c_str());
    }
    ::close(fd_);
}

void Spool::keep() {
    std::lock_guard lock(mutex_);
    keep_ = true;
}

// Copies in runs that end at the wrap point. With a 4096-byte ring, head_ 4000, used_ 100 and 300
// bytes to add, the first run copies min(3996, 96) = 96 and wraps head_ to 0, and the next copies
// the other 204.
void Spool::append(const std::uint8_t* data, std::size_t lengthBytes) {
    std::unique_lock lock(mutex_);
    while (lengthBytes > 0) {
        // Once anything waits in the overflow, new bytes must queue behind it even if the ring has
        // room, or they would overtake it.
        if (used_ == ringBytes_ || !overflow_.empty()) {
            // With the writer failing or the spool stopping, waiting could last forever, so the
            // rest is dropped and counted.
            if (writeError_ != 0 || stopping_) {
                lost_.fetch_add(lengthBytes, std::memory_order_release);
                return;
            }
            if (released_ || !overflow_.empty()) {
                // Kept behind what waits already, so the order stays.
                overflow_.emplace_back(data, data + lengthBytes);
                overflowBytes_ += lengthBytes;
                length_.fetch_add(lengthBytes, std::memory_order_release);
                dataReady_.notify_one();
                return;
            }
            // released_ is in the predicate so that release() frees an append already waiting; it
            // loops back and takes the overflow path.
            spaceFree_.wait(lock, [&] {
                return used_ < ringBytes_ || writeError_ != 0 || stopping_ || released_;
            });
            continue;
        }
        const std::size_t room = std::min(ringBytes_ - used_, ringBytes_ - head_);
        const std::size_t n = std::min(room, lengthBytes);
        std::memcpy(ring_.get() + head_, data, n);
        head_ = (head_ + n) % ringBytes_;
        used_ += n;
        data += n;
        lengthBytes -= n;
        length_.fetch_add(n, std::memory_order_release);
        // The writer is woken only for a full batch; smaller amounts wait for its 100 ms timeout.
        if (used_ >= batchBytes_) dataReady_.notify_one();
    }
}

// The flag is set under the lock before notifying, so a waiting append cannot miss it.
void Spool::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    spaceFree_.notify_all();
}

void Spool::hold() {
    std::lock_guard lock(mutex_);
    released_ = false;
}

std::uint64_t Spool::overflowBytes() const {
    std::lock_guard lock(mutex_);
    return overflowBytes_;
}

// Called by the writer with the lock held. A chunk may go in over several calls; overflowFront_
// remembers how much of the front chunk the ring already has.
void Spool::takeOverflow() {
    while (!overflow_.empty() && used_ < ringBytes_) {
        const std::vector<std::uint8_t>& chunk = overflow_.front();
        const std::size_t n =
            std::min({chunk.size() - overflowFront_, ringBytes_ - used_, ringBytes_ - head_});
        std::memcpy(ring_.get() + head_, chunk.data() + overflowFront_, n);
        head_ = (head_ + n) % ringBytes_;
        used_ += n;
        overflowBytes_ -= n;
        overflowFront_ += n;
        if (overflowFront_ == chunk.size()) {
            overflow_.pop_front();
            overflowFront_ = 0;
        }
    }
}

// The target is the length at the call, so bytes appended meanwhile are not waited for.
// flushWanted_ makes the writer skip its batch wait.
bool Spool::drain() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = length_.load(std::memory_order_acquire);
    flushWanted_ = true;
    dataReady_.notify_one();
    written_.wait(lock, [&] { return writtenBytes_ >= target || writeError_ != 0; });
    return writtenBytes_ >= target;
}

std::uint64_t Spool::writtenBytes() const {
    std::lock_guard lock(mutex_);
    return writtenBytes_;
}

// length_ includes the overflow, so this counts bytes beyond the ring too.
std::uint64_t Spool::unwrittenBytes() const {
    std::lock_guard lock(mutex_);
    return length_.load(std::memory_order_acquire) - writtenBytes_;
}

// The default time_point, the clock's epoch, marks that the writer is in no disk call.
std::chrono::milliseconds Spool::diskWait() const {
    std::lock_guard lock(mutex_);
    if (diskCallSince_ == Clock::time_point{}) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - diskCallSince_);
}

// A failing write is reported first; full_ alone reads as ENOSPC.
int Spool::writeError() const {
    std::lock_guard lock(mutex_);
    if (writeError_ != 0) return writeError_;
    return full_ ? ENOSPC : 0;
}

// Where allocation works, the room allocated past the appended bytes counts as free. With 1000000
// bytes free, 2000000 allocated, 1500000 appended and roomAhead_ 1059601, the room is 1500000 and
// 440399 bytes can still be appended.
std::uint64_t Spool::appendableBytes(std::uint64_t freeBytes) const {
    std::lock_guard lock(mutex_);
    if (full_) return 0;
    if (!allocating_) return freeBytes;
    const std::uint64_t appended = length_.load(std::memory_order_acquire);
    const std::uint64_t room =
        freeBytes + (allocatedBytes_ > appended ? allocatedBytes_ - appended : 0);
    return room > roomAhead_ ? room - roomAhead_ : 0;
}

// Starting from nothing, with 65536 buffered and roomAhead_ 1059601, needed is 1125137 and the
// first try allocates up to 2184738. The lock is dropped for the allocation, so producers and
// readers are not held up by a slow disk.
void Spool::reserveAhead(std::unique_lock<std::mutex>& lock, std::size_t bytes) {
    if (!allocating_ || full_) return;
    const std::uint64_t needed = writtenBytes_ + bytes + roomAhead_;
    if (allocatedBytes_ >= needed) return;
    // Ahead by twice the room, so that allocations are rare; where the disk has no room for
    // that, just the room.
    const std::uint64_t from = allocatedBytes_;
    const std::uint64_t generous = needed + roomAhead_;
    diskCallSince_ = Clock::now();
    lock.unlock();
    std::uint64_t reached = generous;
    // The fallback to needed is tried only when the generous size hits a no-room error; any other
    // error goes straight to the outcome below.
    int error = allocateKeepingSize(fd_, from, generous - from);
    if (isFullDisk(error)) {
        reached = needed;
        error = allocateKeepingSize(fd_, from, needed - from);
    }
    lock.lock();
    diskCallSince_ = {};
    if (error == 0)
        allocatedBytes_ = std::max(allocatedBytes_, reached);
    else if (isFullDisk(error))
        full_ = true;
    else
        allocating_ = false;  // not supported here: a full disk fails a write instead
}

// Each round takes the lock again, because the writer may have moved bytes from the ring to the
// file in between. Reading stops short at the end of the appended bytes or when pread yields
// nothing, so the count can be less than asked.
std::size_t Spool::readAt(std::uint64_t offsetBytes, std::uint8_t* data,
                          std::size_t lengthBytes) const {
    std::size_t done = 0;
    while (done < lengthBytes) {
        const std::uint64_t at = offsetBytes + done;
        std::unique_lock lock(mutex_);
        const std::uint64_t inFile = writtenBytes_;
        if (at >= inFile) {
            // Bytes [inFile, inFile + used_) wait in the ring from tail_ on, the overflow
            // after them.
            if (at >= inFile + used_) {
                // The offset past the ring, walked chunk by chunk; only the first chunk starts at
                // overflowFront_, later ones at 0.
                std::uint64_t skip = at - inFile - used_;
                std::size_t offset = overflowFront_;
                bool found = false;
                for (const std::vector<std::uint8_t>& chunk : overflow_) {
                    const std::size_t size = chunk.size() - offset;
                    if (skip < size) {
                        const std::size_t n =
                            std::min(lengthBytes - done, size - static_cast<std::size_t>(skip));
                        std::memcpy(data + done, chunk.data() + offset + skip, n);
                        done += n;
                        found = true;
                        break;
                    }
                    skip -= size;
                    offset = 0;
                }
                if (!found) break;
                continue;
            }
            const std::size_t skip = static_cast<std::size_t>(at - inFile);
            // at is below inFile + used_ here, so used_ - skip is at least 1.
            std::size_t n = std::min(lengthBytes - done, used_ - skip);
            std::size_t from = (tail_ + skip) % ringBytes_;
            while (n > 0) {
                const std::size_t run = std::min(n, ringBytes_ - from);
                std::memcpy(data + done, ring_.get() + from, run);
                done += run;
                n -= run;
                from = (from + run) % ringBytes_;
            }
            continue;
        }
        lock.unlock();
        // Bytes below writtenBytes_ never change, so they are read without the lock.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(lengthBytes - done, inFile - at));
        const ssize_t n = ::pread(fd_, data + done, want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Starts by syncing the .info file, which create() left unsynced. Each round then moves overflow
// into the ring, waits for a batch, a flush or 100 ms, and writes one contiguous run; a wrapped
// ring takes two rounds. A failed write is recorded and retried after 250 ms. A periodic fdatasync
// follows.
void Spool::writerLoop() {
    std::unique_lock lock(mutex_);
    diskCallSince_ = Clock::now();
    lock.unlock();
    const int info = ::open(infoPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (info >= 0) {
        ::fsync(info);
        ::close(info);
    }
    lock.lock();
    diskCallSince_ = {};
    auto lastSync = Clock::now();
    std::uint64_t syncedBytes = 0;
    for (;;) {
        takeOverflow();
        // With overflow waiting the ring is typically full, so the writer goes straight to
        // writing.
        if (used_ < batchBytes_ && !stopping_ && !flushWanted_ && overflow_.empty()) {
            dataReady_.wait_for(lock, kBatchInterval,
                                [&] { return used_ >= batchBytes_ || stopping_ || flushWanted_; });
        }
        // The files are removed right after, so what is still buffered is not written.
        if (stopping_) break;
        if (used_ > 0) {
            reserveAhead(lock, used_);
            // Only the writer moves tail_, and the producer never touches bytes between
            // tail_ and tail_ + used_, so the write runs without the lock.
            const std::size_t n = std::min(used_, ringBytes_ - tail_);
            const std::uint8_t* from = ring_.get() + tail_;
            diskCallSince_ = Clock::now();
            lock.unlock();
            const ssize_t w = ::write(fd_, from, n);
            // errno is saved before relocking, since the lock calls may change it.
            const int error = errno;
            lock.lock();
            diskCallSince_ = {};
            if (w > 0) {
                tail_ = (tail_ + static_cast<std::size_t>(w)) % ringBytes_;
                used_ -= static_cast<std::size_t>(w);
                writtenBytes_ += static_cast<std::uint64_t>(w);
                // A successful write clears the error, so appends take samples again and drain()
                // can succeed.
                writeError_ = 0;
                spaceFree_.notify_all();
                written_.notify_all();
            } else if (!(w < 0 && error == EINTR)) {
                writeError_ = w < 0 ? error : EIO;
                spaceFree_.notify_all();
                written_.notify_all();
                // The destructor notifies dataReady_, so a stop cuts this retry wait short.
                dataReady_.wait_for(lock, kRetryInterval, [&] { return stopping_; });
                continue;
            }
        }
        takeOverflow();
        // flushWanted_ stays set until the ring is empty, so a drain's later rounds also skip the
        // batch wait.
        if (used_ == 0) flushWanted_ = false;
        // Syncs at most every 500 ms and only when something new was written. syncedBytes takes
        // the length captured before the unlocked call, since later writes may not be covered by
        // it.
        if (writtenBytes_ > syncedBytes && Clock::now() - lastSync >= kSyncInterval) {
            const std::uint64_t target = writtenBytes_;
            diskCallSince_ = Clock::now();
            lock.unlock();
            ::fdatasync(fd_);
            lock.lock();
            diskCallSince_ = {};
            syncedBytes = target;
            lastSync = Clock::now();
        }
    }
}

}  // namespace tarvo::platform::mci
