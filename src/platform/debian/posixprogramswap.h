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
class PosixProgramSwap : public ProgramSwap {
public:
    std::unique_ptr<StagedProgram> stage(const std::string& folder) override;
    int removeLeftovers(const std::string& folder) override;
    std::string install(StagedProgram& staged, const std::string& target,
                        const std::string& backup) override;
};

}  // namespace tarvo::platform::debian
