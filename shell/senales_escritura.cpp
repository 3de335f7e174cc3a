/*
 * Sets both signals to be ignored for the whole process.
 */
#include "senales_escritura.h"

#include <signal.h>

namespace hk {

void ignorar_senales_de_escritura() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace hk
