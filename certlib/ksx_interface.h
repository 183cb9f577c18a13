/* The interface of the certificate security library "KSX.DLL" (libksx.so):
 * its four exports and the table of operations that KSX_GetFuncTable hands
 * out. zellink loads the library by name and uses nothing else of it.
 *
 * Handles are opaque; every handle and buffer the library gives out is
 * returned to it through the matching release operation. Integer results:
 * 0 success, anything else failure. */
#ifndef ZEL_CERTLIB_KSX_INTERFACE_H
#define ZEL_CERTLIB_KSX_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KSX_LIBRARY_NAME "KSX.DLL"

/* The console's application identifier and code. */
#define KSX_APPLICATION_ID "QRX"
#define KSX_APPLICATION_CODE "KVQZ"

/* The certificate databases searched for the authority's certificate, in order. */
#define KSX_DATABASE_ISSUED "CBA_EH_DB"
#define KSX_DATABASE_TRUSTED "CBA_TL_DB"

/* The secure block: the console's credentials as KSX_GetSecureBlock gives
 * them. All fields little-endian u32.
 *   0  size of the whole block
 *   4  format (KSX_SECURE_BLOCK_FORMAT)
 *   8  signing parameter 1 (digest: KSX_DIGEST_SHA256)
 *  12  signing parameter 2 (reserved, 0)
 *  16  offset of the private key (PKCS #8, DER)
 *  20  length of the private key
 *  24  length of the certificate
 *  28  the certificate (X.509, DER) */
#define KSX_SECURE_BLOCK_FORMAT 1u
#define KSX_SECURE_BLOCK_PARAMETER1_AT 8u
#define KSX_SECURE_BLOCK_PARAMETER2_AT 12u
#define KSX_SECURE_BLOCK_KEY_OFFSET_AT 16u
#define KSX_SECURE_BLOCK_KEY_LENGTH_AT 20u
#define KSX_SECURE_BLOCK_CERTIFICATE_LENGTH_AT 24u
#define KSX_SECURE_BLOCK_CERTIFICATE_AT 28u
#define KSX_DIGEST_SHA256 1u

typedef void* KsxCertificate;
typedef void* KsxKey;
typedef void* KsxDatabase;

typedef struct KsxCertificateInfo {
  int64_t validFrom; /* seconds since 1970, UTC */
  int64_t validTo;
  char issuer[256];  /* common name of the issuer */
  char subject[256]; /* common name of the holder */
} KsxCertificateInfo;

typedef struct KsxFunctionTable {
  uint32_t size; /* sizeof(KsxFunctionTable) of the library */
  /* 0 when the application is known on this machine. */
  int32_t (*selectApplication)(const char* applicationId);
  KsxCertificate (*importCertificate)(const uint8_t* bytes, uint32_t length);
  /* The certificate's public key; with `privateKey` bytes, the private key
   * they hold, provided it belongs to the certificate. */
  KsxKey (*certificateKey)(KsxCertificate certificate, const uint8_t* privateKey,
                           uint32_t privateKeyLength);
  void (*releaseCertificate)(KsxCertificate certificate);
  void (*releaseKey)(KsxKey key);
  KsxCertificateInfo* (*certificateInfo)(KsxCertificate certificate);
  void (*releaseCertificateInfo)(KsxCertificateInfo* info);
  /* A buffer of a u16 length (little-endian) and the signature bytes, or
   * null; released with releaseSignature. */
  uint8_t* (*sign)(const uint8_t* data, uint32_t length, uint32_t parameter1, uint32_t parameter2,
                   KsxKey privateKey);
  void (*releaseSignature)(uint8_t* signature);
  int32_t (*verifySignature)(const uint8_t* data, uint32_t length, const uint8_t* signature,
                             uint32_t signatureLength, KsxKey publicKey);
  int32_t (*openDatabase)(const char* name, KsxDatabase* database);
  /* The certificate in the database whose holder is `issuerName`, or null. */
  KsxCertificate (*findIssuerCertificate)(KsxDatabase database, const char* issuerName);
  void (*closeDatabase)(KsxDatabase database);
  /* 0 when `certificate` was issued by `issuer` (signed with `issuerKey`)
   * and is within its validity period now. */
  int32_t (*verifyCertificate)(KsxCertificate certificate, KsxCertificate issuer, KsxKey issuerKey);
} KsxFunctionTable;

typedef int32_t (*KsxGetFuncTableFunction)(const KsxFunctionTable** table);
typedef int32_t (*KsxGetSecureBlockFunction)(const char* applicationId, const char* applicationCode,
                                             uint8_t** block, uint32_t* length);
typedef void (*KsxFreeSecureBlockFunction)(uint8_t* block);
/* The name of the certificate authority of the application, NUL-terminated. */
typedef int32_t (*KsxGetSecurityCtrlFunction)(const char* applicationId, char* buffer,
                                              uint32_t size);

/* The exports themselves, as the library defines them. */
int32_t KSX_GetFuncTable(const KsxFunctionTable** table);
int32_t KSX_GetSecureBlock(const char* applicationId, const char* applicationCode, uint8_t** block,
                           uint32_t* length);
void KSX_FreeSecureBlock(uint8_t* block);
int32_t KSX_GetSecurityCtrl(const char* applicationId, char* buffer, uint32_t size);

#define KSX_GET_FUNC_TABLE "KSX_GetFuncTable"
#define KSX_GET_SECURE_BLOCK "KSX_GetSecureBlock"
#define KSX_FREE_SECURE_BLOCK "KSX_FreeSecureBlock"
#define KSX_GET_SECURITY_CTRL "KSX_GetSecurityCtrl"

#ifdef __cplusplus
}
#endif

#endif
