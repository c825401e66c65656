// How Qt turns the system's bytes (file names, above all) into text and back. A file name is a sequence of bytes
// that need not be UTF-8; Qt's own UTF-8 conversion turns a byte that starts no sequence into U+FFFD, and its
// folder listings leave such names out. Its file dialog then neither lists nor opens such a file, and a name
// read from the disk no longer names the file when written back. The file-name codec reads bytes as
// bytes_to_utf16_escaped does (UTF-8, each other byte as its private-use escape) and writes such a text back to
// the same bytes: every name read from the disk names that file again, and shows an odd byte as one character.
#pragma once

// Makes the file-name codec Qt's codec for the locale, through which it reads and writes file names, the
// arguments and environment it decodes and the text of the system's messages. A second call changes nothing.
void install_file_name_codec();
