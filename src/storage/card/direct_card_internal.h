// The steps of direct card access: connection, APDUs, selection, PIN and
// the record layout of card files.
//
// Record layout: every record is the tag 0x70, the body length L and the
// body; the first record's body starts with the file's data length (two
// bytes, big-endian). L is 10 for SFI 2, 40 for SFI 5, else 50. SFIs 3 and
// 4 (certificates and keys) span records; the others are one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct T_CERTMGR_CONTEXT;

inline constexpr std::size_t T_APDU_RESPONSE_SIZE = 2048;
// A short APDU carries at most 255 data bytes (its Lc is one byte).
inline constexpr int T_APDU_MAX_DATA = 255;
inline constexpr int T_CARD_MAX_FILE = 4095;

// The SFI of a file name: the name read as hex (blanks and commas
// ignored), the low five bits of its second byte; -1 when it is not hex or
// shorter than two bytes.
int TI_CardFileSfi(const char* name);
// The record body length L of an SFI.
int TI_CardRecordBody(int sfi);
// The status word of a response (its last two bytes), or -1 when shorter.
int TI_StatusWord(std::span<const uint8_t> response);
// SW1 0x90 or 0x61.
bool TI_StatusOk(int statusWord);

// Establishes the context, finds the reader, resets the card and connects
// exclusively. 0 or -1 (everything opened is closed again).
int TI_ConnectCard(T_CERTMGR_CONTEXT* cm);
// Unpowers and ejects the card and releases the context, when open.
int TI_DisconnectCard(T_CERTMGR_CONTEXT* cm);
// Sends header, P3 (the data length, else Le, else 0) and data (0 to 255
// bytes); the response length, or -1.
int TI_TransmitApdu(T_CERTMGR_CONTEXT* cm, const uint8_t header[4], int dataLength,
                    const uint8_t* data, int le, std::span<uint8_t> response);
// Selects the master file, then the certificate folder of the name ("F3"
// and "F4" names, else the master file again); the folder's answer in
// response and *length. 0 or -1.
int TI_SelectCardFolder(T_CERTMGR_CONTEXT* cm, std::span<uint8_t> response, int* length,
                        const char* name);
// The card must be present; the folder is selected, or failing that the
// application by its AID. The ATR length, or -1.
int TI_SelectCardApplication(T_CERTMGR_CONTEXT* cm, const char* name);
// VERIFY with P2 01, again with P2 81 when the card answers 6A 88. 0 or -1.
int TI_VerifyCardPin(T_CERTMGR_CONTEXT* cm, const char* pin);
// The data length of the file's first record (for single-record files 20
// when it is 0 with data after it); -1 when unreadable or above 50.
int TI_ReadCardRecordLength(T_CERTMGR_CONTEXT* cm, int sfi);
// The file's data into out (capacity bytes); the number of bytes, or -1
// when unreadable or longer than the capacity.
int TI_ReadCardRecords(T_CERTMGR_CONTEXT* cm, int sfi, uint8_t* out, std::size_t capacity);
// Writes n bytes (below 4096; a single-record file takes only what its
// first record holds) with UPDATE RECORD, switching to APPEND RECORD from
// the first record the card refuses to update. 0, -1, or the negative
// status word of a refused record.
int TI_WriteCardRecords(T_CERTMGR_CONTEXT* cm, int sfi, const uint8_t* data, int length);
