// Revision copies handed to a program that may pass the file on and end at once (the desktop's opener hands it
// to the viewer it chooses): such a copy cannot go when that program ends, so it is held until this run of
// the client ends. Held copies sit in a folder of the run, "held-<process id>", inside the user's private
// temporary folder; the run keeps a lock on it, so that a later start removes the folders that runs which
// ended abnormally left behind.
#pragma once

#include "core/qstring.h"

// Moves the copy at *path into this run's folder, keeping its file name, and sets *path to the new place.
// False (the copy left where it was) when the folder cannot be made or the move fails.
bool hold_copy_until_exit(qstring *path);

// Removes this run's folders with every copy held in them; the run's end does this.
void remove_held_copies();

// Removes the held-copy folders of runs that have ended (nobody holds their lock). Called at start.
void remove_copies_of_ended_runs();
