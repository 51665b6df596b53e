#include "SealedBox.h"

#include "base/SecureRandom.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace qv {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* bytes(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char*>(v.data());
}

// EVP updates take int lengths; large inputs go through in pieces.
template <class Update>
bool updateInPieces(EVP_CIPHER_CTX* ctx, Update update, QByteArrayView in, unsigned char* out)
{
    constexpr qsizetype piece = 1 << 30;
    for (qsizetype done = 0; done < in.size(); done += piece) {
        const int n = int(std::min(piece, in.size() - done));
        int written = 0;
        if (update(ctx, out + done, &written, bytes(in) + done, n) != 1 || written != n)
            return false;
    }
    return true;
}

} // namespace

Expected<QByteArray, CredentialStoreError> SealedBox::seal(QByteArrayView plaintext, QByteArrayView key)
{
    if (key.size() != keySize)
        return unexpected(CredentialStoreError::corruptData());
    auto nonce = secureRandomBytes(nonceSize);
    if (!nonce)
        return unexpected(nonce.error());

    QByteArray box(overhead + plaintext.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    std::copy(nonce->cbegin(), nonce->cend(), box.begin());

    CipherContext ctx = newContext();
    int finalLength = 0;
    const bool ok = ctx
        && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), out) == 1
        && updateInPieces(ctx.get(), &EVP_EncryptUpdate, plaintext, out + nonceSize)
        && EVP_EncryptFinal_ex(ctx.get(), out + nonceSize + plaintext.size(), &finalLength) == 1
        && finalLength == 0
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), out + nonceSize + plaintext.size()) == 1;
    if (!ok)
        return unexpected(CredentialStoreError::corruptData());
    return box;
}

std::optional<QByteArray> SealedBox::open(QByteArrayView combined, QByteArrayView key)
{
    if (key.size() != keySize || combined.size() < overhead)
        return std::nullopt;
    const qsizetype length = combined.size() - overhead;
    const QByteArrayView nonce = combined.first(nonceSize);
    const QByteArrayView ciphertext = combined.sliced(nonceSize, length);
    // The tag is only read by OpenSSL, but its control call takes a non-const pointer.
    QByteArray tag = combined.last(tagSize).toByteArray();

    QByteArray plaintext(length, Qt::Uninitialized);
    CipherContext ctx = newContext();
    int finalLength = 0;
    const bool ok = ctx
        && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1
        && updateInPieces(ctx.get(), &EVP_DecryptUpdate, ciphertext, reinterpret_cast<unsigned char*>(plaintext.data()))
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + length, &finalLength) == 1;
    if (!ok) {
        // Never leave unauthenticated plaintext lying around in freed memory.
        OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
        return std::nullopt;
    }
    return plaintext;
}

} // namespace qv
