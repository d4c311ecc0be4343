#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::platform {

// A new program file being written beside the one it is to replace. Dropping it removes the
// file, unless it was installed.
class StagedProgram {
public:
    virtual ~StagedProgram() = default;
    // Where it is, for reading it back.
    virtual const std::string& path() const = 0;
    // Appends bytes; false once any write has failed.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    // Writes out what is buffered and syncs the file to the disk; false when any write failed.
    virtual bool finish() = 0;
};

// Replaces the program's own file by a downloaded one so that a crash or a power cut at any
// moment leaves the old program or the whole new one, never an empty or partial file.
class ProgramSwap {
public:
    virtual ~ProgramSwap() = default;

    // A new empty file "<folder>/.tarvo-update-XXXXXX" that only its owner can read, held as
    // in use by this process until it is dropped; nothing when it cannot be made.
    virtual std::unique_ptr<StagedProgram> stage(const std::string& folder) = 0;

    // Removes the ".tarvo-update-*" files in the folder that no running update holds (those
    // a crash left behind); how many went.
    virtual int removeLeftovers(const std::string& folder) = 0;

    // Puts the finished staged file in place of `target` (a file, not a link): the staged
    // file takes the target's permission bits and owner and is synced; `backup` becomes a
    // second name of the old program (a copy where the file system has no hard links), made
    // anew without following anything found at that name; then the staged file is renamed
    // over the target and the folder synced. On failure the target is unchanged and the
    // answer says what failed; empty on success.
    virtual std::string install(StagedProgram& staged, const std::string& target,
                                const std::string& backup) = 0;
};

}  // namespace tarvo::platform
