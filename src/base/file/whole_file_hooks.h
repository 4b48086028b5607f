// Test hooks of the group writes: stop a group write, or a recovery, after a
// number of its steps as a kill would (nothing removed, nothing finished,
// nothing said), so a test can recover the folder from every moment; make the renames onto one name, the
// reads of the notes, the syncs of a folder or whole-file writes fail as a
// failing disk would.
#pragma once

#include <string>

namespace VeskGameSDK4th::Base::File::Hooks {

// Steps: each new file written, the note written, each rename. -1 (the
// default) never stops.
void SetGroupWriteStop(int steps);

// Steps: each change a recovery of a folder (RecoverFileGroups, or a group
// write's settling of what stands) makes: a rename, a removal, a decision
// written. Counted from this call; -1 (the default) never stops.
// RecoverySteps gives the steps counted since.
void SetRecoveryStop(int steps);
int RecoverySteps();

// Every rename of a group (a write or a recovery) onto a file of this name
// (without folder) fails with `error` (an errno value), until called again;
// an empty name lets every rename through.
void SetGroupRenameFailure(const std::string& name, int error);

// Every open of a group's note (a start, a write of the group, a read of a
// slot) fails with `error`; every sync of a folder after a rename fails with
// `folderSyncError`; every WriteWholeFile fails with `error` before it makes
// anything. 0 lets them through.
void SetNoteReadFailure(int error);
void SetFolderSyncFailure(int folderSyncError);
void SetWholeFileWriteFailure(int error);

// Syncs of files and folders are left out (they succeed at once), for a test
// that walks many states and needs none of them to reach the disk.
void SetSyncsSkipped(bool skipped);

}  // namespace VeskGameSDK4th::Base::File::Hooks
