/*
 * Seals texts with libsodium secretbox under a key file kept in the data folder, and opens them
 * again. ProtectText loads that key, or creates it once through a temporary file linked into
 * place. It then stores the prefix plus Base64 of the nonce, tag and ciphertext. UnprotectText
 * reverses this but only reads an existing key, and on any failure returns its input unchanged.
 * Key bytes live in a KeyHolder on the stack of each call, so they are wiped when the call
 * returns.
 */
#include "platform/protected_text.h"

#include "platform/file_descriptor.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ulvex {

namespace {

using MachineKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Key bytes wiped when they go out of scope.
struct KeyHolder {
    MachineKey key {};
    // Runs on every exit path of ProtectText and UnprotectText, early returns after a failed load
    // included.
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::string keyFilePath(const std::string& dataFolder)
{
    // A dataFolder that already ends in "/" gets a doubled slash, which still names the same file.
    return dataFolder + "/" + std::string(kMachineKeyFileName);
}

bool readExactly(int fd, unsigned char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, data + done, size - done);
        // A read interrupted by a signal is retried instead of being taken as a short file.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file before size bytes, so a short key file fails.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    // The key file holds the key and nothing else.
    unsigned char extra;
    // One more read must hit end of file; a file longer than the key, or a read error, counts as
    // damaged.
    return ::read(fd, &extra, 1) == 0;
}

bool loadKey(const std::string& file, MachineKey& key)
{
    // O_NOFOLLOW makes the open fail when the key file is a symbolic link.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = readExactly(fd, key.data(), key.size());
    ::close(fd);
    return ok;
}

// Creates the key file with a fresh key; false when it exists already or
// cannot be written. The key is written to a private temporary file and
// linked into place, so no reader ever sees a half-written key.
bool createKey(const std::string& file, MachineKey& key, std::string* error)
{
    // Drawn before the file exists; when creation fails, loadOrCreateKey reloads the key from disk
    // into this same buffer.
    randombytes_buf(key.data(), key.size());
    std::string temp = file + ".XXXXXX";
    // mkstemp replaces the six X with a unique suffix and creates the file, so the temporary name
    // never collides with another writer's.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = "cannot create " + file + ": " + std::strerror(errno);
        return false;
    }
    // Mode 0600 is set before any key byte is written, and fsync puts the bytes on disk before the
    // name is published.
    bool ok = ::fchmod(fd, 0600) == 0 &&
              writeAll(fd, std::string_view(reinterpret_cast<const char*>(key.data()), key.size())) &&
              ::fsync(fd) == 0;
    // close is evaluated before ok, so the descriptor is closed even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    // link() fails when another process created the key first.
    ok = ok && ::link(temp.c_str(), file.c_str()) == 0;
    // EEXIST gets no message because loadOrCreateKey then loads the other process's key instead.
    if (!ok && error && errno != EEXIST)
        *error = "cannot create " + file + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return ok;
}

bool loadOrCreateKey(const std::string& dataFolder, MachineKey& key, std::string* error)
{
    std::string file = keyFilePath(dataFolder);
    if (loadKey(file, key))
        return true;
    // Tells apart a key file that exists but fails to load (wrong size, unreadable, a symbolic
    // link) from a missing one; only a missing file is created, so an existing key is never
    // replaced.
    if (::access(file.c_str(), F_OK) == 0) {
        if (error)
            *error = "the key file " + file + " cannot be read or is damaged";
        return false;
    }
    if (createKey(file, key, error))
        return true;
    // Another process may have won the race to create it.
    return loadKey(file, key);
}

std::string toBase64(const std::vector<unsigned char>& data)
{
    // The encoded length counts a terminating NUL: 45 sealed bytes give room for 61 characters.
    std::string text(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data.data(), data.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // Drops that NUL, so 45 bytes end as 60 characters.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view text)
{
    // Room for 3 bytes per 4 characters plus slack: 60 characters give 48 bytes, more than the 45
    // they decode to.
    std::vector<unsigned char> data(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding must consume the whole text; invalid Base64 or trailing characters reject it.
    if (sodium_base642bin(data.data(), data.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    data.resize(length);
    return data;
}

} // namespace

std::optional<std::string> ProtectText(std::string_view plain, const std::string& dataFolder,
                                       std::string* error)
{
    // An empty text needs no key, so no key file is created for it.
    if (plain.empty())
        return std::string();
    if (sodium_init() < 0) {
        if (error)
            *error = "libsodium cannot be initialised";
        return std::nullopt;
    }
    KeyHolder holder;
    if (!loadOrCreateKey(dataFolder, holder.key, error))
        return std::nullopt;

    // Layout: the nonce, then the tag and ciphertext that crypto_secretbox_easy writes after it; a
    // 5-byte text gives 24 + 16 + 5 = 45 bytes.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                      plain.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce on each call, so protecting one text twice gives two different values.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          holder.key.data());
    return std::string(kProtectedPrefix) + toBase64(sealed);
}

std::string UnprotectText(std::string_view stored, const std::string& dataFolder)
{
    // Without the prefix, or without a working libsodium, the value is taken as plain text.
    if (!stored.starts_with(kProtectedPrefix) || sodium_init() < 0)
        return std::string(stored);
    std::optional<std::vector<unsigned char>> sealed =
        fromBase64(stored.substr(kProtectedPrefix.size()));
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Too short to hold nonce and tag, so it is not a sealed value.
    if (!sealed || sealed->size() < overhead)
        return std::string(stored);
    KeyHolder holder;
    // loadKey, not loadOrCreateKey, so unprotecting never creates a key file.
    if (!loadKey(keyFilePath(dataFolder), holder.key))
        return std::string(stored);
    std::string plain(sealed->size() - overhead, '\0');
    // The tag is checked here; a wrong key or altered text fails, and the stored value comes back
    // as it is.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   sealed->data() + crypto_secretbox_NONCEBYTES,
                                   sealed->size() - crypto_secretbox_NONCEBYTES, sealed->data(),
                                   holder.key.data()) != 0)
        return std::string(stored);
    return plain;
}

} // namespace ulvex
