/* With lld, the stubs of the calls into libraries just before the code
   rather than after all of it: the children's functions, which
   child_path.order puts first, call libc through them, and stubs in a
   window of code of their own would cost each child one fault more. */
SECTIONS
{
  .plt : { *(.plt) }
}
INSERT BEFORE .text;
