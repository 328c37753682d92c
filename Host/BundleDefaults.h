// User defaults: texts under keys, kept in a small file in the save area
// (Platform_GetSaveDirectory) named kBundleDefaultsFile, one "key=value"
// a line. Lines that are empty, start with "#" or hold no "=" are passed
// over; a key's first line wins.
//
// Reads load the file on first use and again whenever the save folder has
// changed since; sets change the loaded copy, and Synchronize writes it
// back whole (through a temporary file, so a reader never sees half a file).
//
// Main thread only.
#pragma once

#include <string>

constexpr const char* kBundleDefaultsFile = "runner_defaults.cfg";

// True, with the value, when the key is set.
bool BundleDefaults_GetString(const char* key, std::string* value);
// Sets a key. Refused (false, a line on the error console, nothing
// changed): a null or empty key, a key holding "=", "#" first, CR or LF, a
// null value or one holding CR or LF.
bool BundleDefaults_SetString(const char* key, const char* value);
// Writes the defaults to the file; false, with a line on the error
// console, when there is no save area or the file cannot be written.
bool BundleDefaults_Synchronize();
// Forgets the loaded copy: the next read loads the file again.
void BundleDefaults_Reload();
// The defaults file's path; empty when there is no save area.
std::string BundleDefaults_Path();
