#pragma once

#include <QString>

#include <optional>

namespace lendwise::service {

// What is wrong with a file of secrets (the credentials file), as ssh judges a private
// key: one that its group or others may read or write is refused. The reason names the
// file and its mode; nothing when the file is fine or cannot be looked at (reading it
// then says why).
std::optional<QString> exposedSecretFile(const QString &path);

} // namespace lendwise::service
