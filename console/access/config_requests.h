// The configuration requests' steps: record transfers by span format and firmware class,
// logical-drive properties, the reconstruction record, the drive-stored configuration.
#pragma once

#include <cstdint>

#include "console/access/config_records.h"
#include "console/access/request_queue.h"

// Requests 1 and 86: the adapter's own target id on each channel, 7 when it does not answer.
void read_host_target_ids(int adapter);
// The predicted-failure map after a configuration read; only the bytes answered are taken.
void refresh_flag_map(int adapter);
// Request 1's read: the 8-LD record by the adapter's span format, found when still unknown.
int read_config8(ConfigRecordConverters& conv, int adapter, void* image);
// The 8-LD record in AdapterConfigBuffer, sized by the span format of `record_adapter`.
int write_config8(ConfigRecordConverters& conv, int record_adapter);
// The 40-LD record in AdapterConfigBuffer40.
int write_config40();
// Request 46.
int set_ld_properties(ConfigRecordConverters& conv, const RequestSlot& slot);
// Request 61: fills ReconstructionRecord from the form in aux1; false for a form or a drive
// count that the record cannot hold. Then sends it in the firmware class's form.
bool build_reconstruction(ConfigRecordConverters& conv, const RequestSlot& slot, bool eight);
int send_reconstruction(int ld, bool eight);
// Request 72.
int read_drive_config(ConfigRecordConverters& conv, int ch, int tg, void* image, bool eight);
