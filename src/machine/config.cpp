// The machine's configuration.
#include "machine/config.h"

MachineConfig machine_config;
