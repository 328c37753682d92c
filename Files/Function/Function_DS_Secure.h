// Secure map save and load: a ds_map stored as a text that only the device
// that wrote it accepts again.
//
// The text is an 80-character device signature followed, with nothing
// between, by the Base64 of the map's JSON text and its terminating zero
// byte. The signature is derived from the device identifier
// (OS_GetDeviceIdentifier) each time it is needed and never stored:
//   - code     = the identifier's byte at kSecurePositionIndex mod L
//                (L the identifier's length);
//   - P        = code mod L;
//   - tag      = (the byte at P) xor (kSecureTagEven when P is even, else
//                kSecureTagOdd), written "%03d";
//   - salted   = the first P bytes, the tag, the rest of the identifier;
//   - A, B     = SHA-1 of salted and of tag, each with its zero byte;
//   - signature = A0 B0 A1 B1 ... A4 B4, each word "%08x".
// An empty identifier signs as kSecureEmptyIdentifier. Changing any of the
// constants makes every earlier secure save unreadable.
#pragma once

#include <cstdint>

constexpr int32_t kSecureSignatureLength = 80;
// The byte of the identifier whose code chooses where the tag goes.
constexpr int32_t kSecurePositionIndex = 11;
// Mixed into the tag's byte at an even / odd insertion position.
constexpr uint8_t kSecureTagEven = 0x5B;
constexpr uint8_t kSecureTagOdd = 0xA6;
// Signed in place of an identifier the platform could not give.
constexpr const char* kSecureEmptyIdentifier = "no-device-identifier";

// A new memory-manager block of the 80 signature characters and a zero for
// this device / for the given identifier (null counts as empty); the
// caller frees it. Null only when memory runs out.
char* DS_SecureSignature();
char* DS_SecureSignatureFor(const char* identifier);

// True when the first 80 characters of the text are this device's
// signature, compared in ten groups of eight as strncmp compares them.
bool DS_SecureSignatureMatches(const char* text);

// Registers ds_map_secure_save, ds_map_secure_load,
// ds_map_secure_load_buffer and ds_map_secure_save_buffer, in that order
// (the map group's last names).
void DS_RegisterSecureFunctions();
