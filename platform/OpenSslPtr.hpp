/*
 * Ties each OpenSSL type to its release function through unique_ptr, so an object is freed when
 * its pointer leaves scope, early returns included.
 */
#pragma once
// Owning pointers for the OpenSSL objects the signature code uses.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace platform::openssl {

template <typename T, void (*F)(T*)>
struct Deleter {
  // unique_ptr calls this only for a non-null pointer. For a BioPtr, BIO_free_all releases the
  // whole chain.
  void operator()(T* p) const { F(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

}  // namespace platform::openssl
