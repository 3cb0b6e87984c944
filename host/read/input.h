// Reading the shell's input: scripts, standard input and -c text, one
// complete command at a time.
#ifndef TUK_HOST_INPUT_H
#define TUK_HOST_INPUT_H

namespace tuk
{

// Before the shell starts programs: when the shell is reading its
// standard input from a file in blocks, the file offset goes back to where
// the current command ended, so that the programs read on from there, as
// they would after a shell that read byte by byte.
void input_before_programs ();

} // namespace tuk

#endif
