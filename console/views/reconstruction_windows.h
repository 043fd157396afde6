// The two modal windows that choose a logical drive's new RAID level and start its migration
// (request 61): ADVANCE_LOGICAL for the same drives, RAIDTYPE_INPUT when drives are added.
#pragma once

class AdapterView;
class AdapterModel;

// A new level for logical drive `ld` on its own drives (or RAID 0 without the failed member
// of a degraded drive); returns when the window is closed.
void ShowAdvancedLogical(AdapterView& view, int ld);

// The new level of a logical drive that gains `added` drives, or (single) RAID 0 for the
// logical drive of the drive (channel, target). ld -1: the logical drive of that drive. With
// a drive given (channel 0 or more) the migration is started here; with none only the level
// is returned. The chosen level, or -1 when refused or cancelled.
int AskReconstructionLevel(AdapterView& view, int channel, int target, int ld, int single, int added);

// The first member of `ld` in the current image that has failed (arm by arm, span by span),
// as channel x 16 + target; -1 when none.
int FailedMemberOf(const AdapterModel& model, int ld);

// RAID 3 is offered on 8-LD adapters and on the boards that support it.
bool Raid3Allowed(const AdapterModel& model);
