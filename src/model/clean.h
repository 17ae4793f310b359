#pragma once
// Removes trailing control characters (and bytes 0x80..0xFF) from a file name.
void clean(char* s);
