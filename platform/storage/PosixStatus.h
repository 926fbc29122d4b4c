#pragma once

// Maps errno values of the POSIX calls behind the storage kit onto the
// platform's status codes, so callers see one vocabulary of errors.

#include "platform/support/SupportDefs.h"

status_t status_from_errno(int error);
