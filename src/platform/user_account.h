#pragma once

// The account this process runs as (its effective user).

#include <optional>
#include <string>

namespace ulvex {

struct UserAccount {
    std::string name;
    std::string home;
};

// The effective user's entry of the password database (a reentrant lookup);
// no value when there is none.
std::optional<UserAccount> currentUserAccount();

// $HOME when it is set and not empty, else the account's home folder; empty
// when neither is known.
std::string homeFolder();

} // namespace ulvex
