// The emulator's topology of the adapter the device windows' tests show.
#pragma once

// An adapter of four channels for the windows that show devices: two logical drives, free
// disks, a tape, a CD-ROM, two SAF-TE enclosures on channel 2 and one on channel 3 beside a
// processor that is no enclosure.
inline constexpr char kFourChannelTopology[] = R"(adapter class=40 channels=4
disk 0 0 size=8G vendor=SEAGATE product=ST39103LW revision=0004
disk 0 1 size=8G
disk 0 2 size=8G
disk 0 3 size=2G
disk 1 0 size=4G
disk 1 1 size=4G
disk 1 2 size=4G
device 1 5 type=tape vendor=EXABYTE
device 2 3 type=cdrom
device 2 6 type=saf-te
device 2 8 type=saf-te
device 3 4 type=other-processor
device 3 9 type=saf-te
ld raid=5 drives=0:0,0:1,0:2 stripe=64
ld raid=1 drives=1:1,1:2 stripe=8 write=1
)";
