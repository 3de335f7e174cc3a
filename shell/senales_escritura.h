// The signals a write can raise, ignored by every program at its start (the window, the test
// host, the command runner) so that the write fails with its error and the program goes on:
// SIGPIPE for a pipe or socket whose reader is gone ("Broken pipe (os error 32)") and SIGXFSZ
// for a file grown past the file-size limit of `ulimit -f` ("File too large (os error 27)").
#pragma once

namespace hk {

void ignorar_senales_de_escritura();

}  // namespace hk
