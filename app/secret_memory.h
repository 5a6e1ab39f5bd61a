#pragma once
// Keeps passwords and keys out of places other than this process's own memory.

namespace ostrivan {

/// Turns off core dumps (a dump would hold the password and keys) and sets up the
/// secure heap that core::SecureBytes draws on: memory locked against swapping where
/// the limit on locked memory allows. Whatever cannot be set up is quietly left out;
/// SecureBytes then uses ordinary memory, wiped all the same.
void protect_secret_memory();

}  // namespace ostrivan
