#pragma once

#include "platform/programswap.h"

namespace tarvo::platform::debian {

// The program swap over POSIX files. A staged file is created with mkostemp (mode 0600) and
// held with flock(LOCK_EX) while it lives; leftovers are the unlocked regular files of that
// name (a running update elsewhere keeps its lock). Writes are buffered 64 KiB at a time.
// install(): fchmod and fchown the staged file like the target, fsync it; unlink the backup
// name (a planted link goes, nothing it points to is touched) and link() the target there,
// or copy it with O_CREAT|O_EXCL|O_NOFOLLOW where hard links fail (EPERM, EXDEV, EMLINK,
// ENOTSUP); rename() the staged file over the target; fsync the folder.
// The lock of a program file "<folder>/<name>" is flock(LOCK_EX|LOCK_NB) on
// "<folder>/.<name>.installed" (made 0644, never through a link), which also holds the
// record of the last update: the SHA-256 of the file it installed in hex, a blank, its
// version, a line end. inspect() reads the file in 1 MiB blocks for its marker and checksum.
class PosixProgramSwap : public ProgramSwap {
public:
    std::unique_ptr<StagedProgram> stage(const std::string& folder) override;
    int removeLeftovers(const std::string& folder) override;
    std::unique_ptr<ProgramLock> lock(const std::string& target, bool& busy) override;
    std::string install(StagedProgram& staged, const std::string& target,
                        const std::string& backup) override;
};

// Removes the leftovers in `folder` (see removeLeftovers) on a thread of its own, which
// touches nothing but that folder's files: for a program's start, which must not wait.
void RemoveLeftoversInBackground(const std::string& folder);

}  // namespace tarvo::platform::debian
