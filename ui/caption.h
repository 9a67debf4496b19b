// The main window's caption: the program's title and the counters of a running command.
#pragma once

// "Quillbay   v1.09", followed for non-zero counters by six blanks, " current /", " total".
void DialogSetCaption(int current, int total);
