// Faults on demand, for the tests of a folder's transactions: with
// CANTOVO_KAR_FAULT=OP:N:WHAT in the environment, the Nth OP of the run
// (write, rename or aside: a file written, put in its place, or an old file
// moved aside; folder: a folder made; lock: the lock taken on the lock file
// just opened) fails with WHAT: KILL, INT or TERM (that signal, as if from
// outside, just before it) or an error name (EXDEV, ENOSPC, EIO). Unset, it
// costs a test.
#pragma once

// 0 to go on, or the errno the operation is to fail with; a signal is
// raised before it returns 0.
int kar_fault(const char* op);
