#pragma once

#include "platform/notifications.h"
#include "records/records.h"

#include <optional>

// The notification that sums up a finished holdings query: built from the job's first library
// result and the open book.
Notification queryNotification(const JobStatus &job, const std::optional<Book> &selected);
