#pragma once

#include <atomic>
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
    // The open file, for a service that writes into it directly (appending at its offset);
    // it stays owned by this object.
    virtual int descriptor() const = 0;
};

// The text a Tarvo program file carries in its bytes, followed by its version ("1.145"):
// what an update reads to tell a Tarvo program and its version without running it.
inline constexpr char kProgramMarker[] = "TARVO-PROGRAM-VERSION:";

// A program file that carries its backend modules inside (the single-file build) declares
// kModulesMarker directly followed by kModulesEmbedded; a program without them loads module
// files of its own version, which replacing the program file alone does not bring. The two
// parts are kept apart so that a program holding this reader (with the parts as two strings)
// is not taken for one that carries its modules.
inline constexpr char kModulesMarker[] = "TARVO-PROGRAM-MODULES:";
inline constexpr char kModulesEmbedded[] = "embedded";

// What a program file is, read from its bytes without running it.
struct ProgramFacts {
    enum class Kind {
        Program,        // a regular, executable file that declares itself a Tarvo program, or
                        // that an update installed (its record matches)
        Unreadable,     // gone, or it cannot be read
        NotRegular,     // a device, a folder, a pipe...
        NotExecutable,  // no execute permission
        NotTarvo,       // it carries no marker: another program, or no program at all
    };
    Kind kind = Kind::Unreadable;
    std::string declaredVersion;  // the version after its marker
    // The version an update put in place, when the file still has the checksum recorded
    // with it; empty when there is no record or the file changed since.
    std::string recordedVersion;
    bool carriesModules = false;  // it declares kModulesMarker + kModulesEmbedded
};

// The right to replace one program file, held by one process at a time; dropping it gives
// it back.
class ProgramLock {
public:
    virtual ~ProgramLock() = default;
    // Reads the program file through (it may be large: call it on a worker).
    virtual ProgramFacts inspect() = 0;
    // Reads the file that is about to replace the program for its checksum ahead, so that
    // record() afterwards only writes; false when it cannot be read or `stop` was set
    // meanwhile (on a worker too). `carriesModules` (when given) is set to whether the file
    // declares that it carries its modules (ProgramFacts::carriesModules).
    virtual bool prepareRecord(const std::string& path, const std::atomic<bool>* stop,
                               bool* carriesModules = nullptr) = 0;
    // Records `version` with the checksum of what the program file now holds (the one
    // prepareRecord read, else read now); false when the record could not be written (on a
    // worker too).
    virtual bool record(const std::string& version) = 0;
};

// Replaces the program's own file by a downloaded one so that a crash or a power cut at any
// moment leaves the old program or the whole new one, never an empty or partial file.
class ProgramSwap {
public:
    virtual ~ProgramSwap() = default;

    // A new empty file "<folder>/.tarvo-update-XXXXXX" that only its owner can read, held as
    // in use by this process until it is dropped; nothing when it cannot be made.
    virtual std::unique_ptr<StagedProgram> stage(const std::string& folder) = 0;

    // Takes the update lock of the program file `target`. Nothing when another process
    // holds it (`busy` set) or when it cannot be taken (`busy` cleared).
    virtual std::unique_ptr<ProgramLock> lock(const std::string& target, bool& busy) = 0;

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
