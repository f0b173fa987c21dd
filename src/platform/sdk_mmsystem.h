// Multimedia declarations for builds without a Windows SDK: RIFF file I/O (mmio), the
// waveOut service and message boxes, with Windows' layouts and values.
#pragma once
#include "platform/sdk_media.h"
#include "platform/sdk_types.h"

typedef UINT MMRESULT;
typedef uint64_t UINT_PTR;
typedef DWORD FOURCC;
typedef char* HPSTR;
typedef LONG* PLONG;
typedef struct HMMIO__* HMMIO;
typedef struct HWAVEOUT__* HWAVEOUT;
typedef HWAVEOUT* LPHWAVEOUT;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
typedef LONG_PTR LRESULT;
typedef LONG_PTR LPARAM;
// A custom I/O procedure: mmio sends it messages, and the meaning of the two parameters depends on
// the message.
typedef LRESULT(CALLBACK* LPMMIOPROC)(LPSTR info, UINT message, LPARAM p1, LPARAM p2);

// pchNext to pchEndRead is what can still be read straight from the buffer, and pchNext to
// pchEndWrite what can still be written. Code that works on the buffer directly must advance
// pchNext itself and hand the structure back to mmio.
typedef struct _MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPMMIOPROC pIOProc;
    UINT wErrorRet;
    HANDLE htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;
    HPSTR pchEndRead;
    HPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
} MMIOINFO, *LPMMIOINFO;

// cksize excludes the eight bytes of id and size and the pad byte after an odd-sized chunk.
// fccType has meaning only for RIFF and LIST chunks, whose data begins with it.
typedef struct _MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
} MMCKINFO, *LPMMCKINFO;

// The driver holds this header and its data from the write until WHDR_DONE is set, so neither may
// be moved or freed in between.
typedef struct wavehdr_tag {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    struct wavehdr_tag* lpNext;
    DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

// The first character goes in the lowest byte, so the value has the file's byte order on a
// little-endian machine: "RIFF" is 0x46464952. The BYTE casts keep a negative char from spreading
// its sign into the upper bytes.
#define mmioFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')

// Results
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_NOTSUPPORTED 8
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
// The waveOut errors start at 32 and the mmio ones lie above 256, so they never collide with the
// general results in the same MMRESULT.
#define WAVERR_BADFORMAT 32
#define WAVERR_STILLPLAYING 33
#define WAVERR_UNPREPARED 34
#define MMIOERR_FILENOTFOUND 257
#define MMIOERR_CANNOTSEEK 264
#define MMIOERR_CHUNKNOTFOUND 265

// mmio
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
#define MMIO_CREATE 0x00001000
#define MMIO_ALLOCBUF 0x00010000
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

// waveOut
#define WAVE_MAPPER ((UINT)-1)
// The callback kind is a field, not separate bits: mask first, then compare with
// CALLBACK_FUNCTION.
#define CALLBACK_TYPEMASK 0x00070000
#define CALLBACK_NULL 0x00000000
#define CALLBACK_FUNCTION 0x00030000
#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD
// These bits combine: a buffer that has been played but not yet unprepared has 0x1 | 0x2 = 0x3.
#define WHDR_DONE 0x00000001
#define WHDR_PREPARED 0x00000002
#define WHDR_BEGINLOOP 0x00000004
#define WHDR_ENDLOOP 0x00000008
#define WHDR_INQUEUE 0x00000010

// Files
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// This can also be the low half of a valid position in a large file, so the last error decides
// whether the call failed.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define ERROR_NEGATIVE_SEEK 131L

// Message boxes
#define MB_ICONEXCLAMATION 0x00000030L
