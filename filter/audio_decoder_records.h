#ifndef BRELLAN_FILTER_AUDIO_DECODER_RECORDS_H
#define BRELLAN_FILTER_AUDIO_DECODER_RECORDS_H
/*
 * The three records that IAudioDecoderControl exchanges with its clients.
 * Outside clients compile against these layouts, so every offset is part of
 * the interface: little-endian, no padding, each record opening with its size.
 * Plain C, usable from C and C++ with or without the Windows headers.
 */

#include <stdint.h>

#define AUDIO_DECODER_MAX_DEVICES 20
#define AUDIO_DECODER_NAME_CHARS 512

/* The reserved fields of the records keep every field at the offset given
   beside it, the layout clients are compiled against; the filter writes
   them as zero and never reads them. */

/* One sound-output device; 1032 bytes. */
typedef struct SoundDeviceEntry {
  uint8_t reserved[8];                         /* 0: zero */
  char moduleName[AUDIO_DECODER_NAME_CHARS];   /* 8: driver module, NUL-terminated */
  char description[AUDIO_DECODER_NAME_CHARS];  /* 520: device description, NUL-terminated */
} SoundDeviceEntry;

/* The devices found when the filter was created, and the downstream filter's
 * name; 21164 bytes. Entries from deviceCount on are zero. */
typedef struct SoundDeviceList {
  uint32_t cbSize;          /* 0: must be sizeof(SoundDeviceList) */
  uint32_t deviceCount;     /* 4: at most 19 */
  uint32_t selectedDevice;  /* 8: always 0 */
  SoundDeviceEntry devices[AUDIO_DECODER_MAX_DEVICES];  /* 12 */
  char downstreamName[AUDIO_DECODER_NAME_CHARS];        /* 20652 */
} SoundDeviceList;

/* Stream codes of DecoderStatus.streamCode. The numbers, gaps included,
   are fixed by the interface: clients compare against them, so none is
   renumbered and no gap is filled. */
#define AUDIO_STREAM_NONE 0
#define AUDIO_STREAM_LPCM 2
#define AUDIO_STREAM_MPEG_LAYER1 3
#define AUDIO_STREAM_MPEG_LAYER2 4
#define AUDIO_STREAM_MPEG_LAYER3 5
#define AUDIO_STREAM_MPEG2 6
#define AUDIO_STREAM_MPEG1 7
#define AUDIO_STREAM_AC3 8
#define AUDIO_STREAM_DTS 14

/* Values of DecoderStatus.outputMode, fixed likewise. */
#define AUDIO_OUTPUT_STEREO 1
#define AUDIO_OUTPUT_SURROUND_COMPATIBLE 12
#define AUDIO_OUTPUT_SPDIF 17

/* What is being decoded and output; 52 bytes. The format quadruples are
 * wFormatTag, channel count, samples per second, average bytes per second. */
typedef struct DecoderStatus {
  uint32_t cbSize;             /* 0: must be sizeof(DecoderStatus) */
  uint32_t streamCode;         /* 4: AUDIO_STREAM_* */
  uint32_t inputFormat[4];     /* 8 */
  uint8_t compressedInput;     /* 24: 0 or 1 */
  uint8_t reserved1[3];        /* 25: zero */
  uint32_t outputMode;         /* 28: AUDIO_OUTPUT_* */
  uint32_t outputFormat[4];    /* 32 */
  uint8_t passthroughActive;   /* 48: 1 when the last delivery was an S/PDIF burst */
  uint8_t spdifEnabled;        /* 49 */
  uint8_t reserved2[2];        /* 50: zero */
} DecoderStatus;

/* The six persistent AC-3 settings; 20 bytes. */
typedef struct Ac3SettingsRecord {
  uint16_t cbSize;               /* 0: sizeof(Ac3SettingsRecord) for SetAc3Settings */
  uint16_t surroundCompatible;   /* 2 */
  uint16_t dialogNormalization;  /* 4 */
  uint16_t compressionMode;      /* 6 */
  uint16_t ldr;                  /* 8 */
  uint16_t hdr;                  /* 10 */
  uint16_t enableLfe;            /* 12 */
  uint16_t reserved[3];          /* 14: not used */
} Ac3SettingsRecord;

#endif /* BRELLAN_FILTER_AUDIO_DECODER_RECORDS_H */
