// The digest and Base64 built-ins: MD5 and SHA-1 of texts, their UTF-16
// forms and files, and Base64 of texts.
#pragma once
