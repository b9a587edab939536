// The tools' output files: whole or absent for files, written through for devices, FIFOs and "-".
#pragma once

#include <stdio.h>

#include <string>

// One output being written. A regular file (or a missing one) is written under a
// temporary name beside it and renamed over it when complete, so it is whole or
// untouched. A symbolic link is followed: the link stays and its final target gets
// the new content (the temporary file lies beside that target). Anything else that
// can be opened for writing (a character or block device, a FIFO) is written
// directly, since renaming over it would replace the device with a file. "-" is
// standard output, where the caller allows it.
struct output_file {
    FILE *f = nullptr;         // where the bytes go while open
    std::string name;          // as the user gave it: the name in messages
    std::string target;        // name with every symbolic link followed
    std::string temp;          // the temporary file beside target; empty when written directly
    bool to_stdout = false;    // "-": the bytes go to standard output
    std::string error;         // why the last call failed, for "NAME: cannot write: ERROR"
};

enum output_stdout { OUTPUT_FILE_ONLY, OUTPUT_STDOUT_OK };

// True for the name "-", which means standard output.
bool output_is_stdout(const char *name);

// Finds where `name` leads and checks, without opening or creating anything, that it
// can be written there (a FIFO without a reader would block an open), so that a tool
// can refuse before long work. Fills o.target; 0, or -1 with o.error set (a directory,
// a "-" where not allowed or a terminal for binary output, no such folder, no permission).
int output_check(output_file &o, const char *name, output_stdout allow, bool binary);

// Opens `name` for writing as described above: the temporary file gets the permissions
// a plain new file gets (0666 less the umask). 0, or -1 with o.error set and nothing
// created. Refuses "-" unless allowed, and a terminal as standard output for bytes
// that are not text (binary = true).
int output_open(output_file &o, const char *name, output_stdout allow, bool binary);

// Flushes and closes; a temporary file is synced and renamed over its target. On any
// failure the temporary file is removed. 0, or -1 with o.error set.
int output_close(output_file &o);

// Closes and removes the temporary file, leaving the target as it was (a device or
// FIFO keeps what it was given).
void output_abort(output_file &o);
