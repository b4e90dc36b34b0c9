# Build settings. A vault can only be read by a build with the same values, so change them only for a
# fresh installation. Override at configure time, e.g. -DKESTROVA_DB_PASSWORD=...
set(KESTROVA_DB_PASSWORD "q4mzt8kpw2bnx6vh" CACHE STRING "Database password of the vault file (16 lowercase letters and digits)")
set(KESTROVA_LEGACY_KEY "kv3rmpzq" CACHE STRING "Key of level 0 and the data key before sign-in (8 characters)")
set(KESTROVA_DERIVATION_KEY "NtPaeLoR" CACHE STRING "Key under which the derived key is made from the password (8 characters)")
set(KESTROVA_SHORT_PASSWORD_KEY "40918273" CACHE STRING "Login key for typed texts shorter than 8 characters (8 digits)")
set(KESTROVA_INITIAL_PASSWORD "90817263" CACHE STRING "Master password of a fresh vault (8 characters)")
set(KESTROVA_YUBIKEY_KEY_PREFIX "kq7yb" CACHE STRING "Prefix of the YubiKey key (5 letters and digits)")
set(KESTROVA_NO_YUBIKEY_KEY "0c0c0c0c" CACHE STRING "YubiKey key while no key is in use (8 characters)")
set(KESTROVA_SNMP_COMMUNITY "vuqlex" CACHE STRING "SNMP read community of the switch helper")

foreach(key LEGACY_KEY DERIVATION_KEY SHORT_PASSWORD_KEY INITIAL_PASSWORD NO_YUBIKEY_KEY)
    string(LENGTH "${KESTROVA_${key}}" len)
    if(NOT len EQUAL 8)
        message(FATAL_ERROR "KESTROVA_${key} must have 8 characters")
    endif()
endforeach()
foreach(key DB_PASSWORD LEGACY_KEY DERIVATION_KEY SHORT_PASSWORD_KEY INITIAL_PASSWORD YUBIKEY_KEY_PREFIX
            NO_YUBIKEY_KEY SNMP_COMMUNITY)
    if(NOT KESTROVA_${key} MATCHES "^[A-Za-z0-9]+$")
        message(FATAL_ERROR "KESTROVA_${key} must consist of ASCII letters and digits")
    endif()
endforeach()

# Addresses that the router script keeps in the allow list for good, so a mistake never locks their owner out.
set(KESTROVA_ROS_KEEP_ADDRESS_1 "192.168.88.2" CACHE STRING "First address the RouterOS script always lets in")
set(KESTROVA_ROS_KEEP_ADDRESS_2 "192.168.88.3" CACHE STRING "Second address the RouterOS script always lets in")
foreach(key ROS_KEEP_ADDRESS_1 ROS_KEEP_ADDRESS_2)
    if(NOT KESTROVA_${key} MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
        message(FATAL_ERROR "KESTROVA_${key} must be an IPv4 address")
    endif()
endforeach()

# The page the 版权说明 label opens. The default is a reserved name that leads nowhere: a packager sets the
# project's real page here rather than have a click send users to a site nobody vouches for.
set(KESTROVA_MAKER_PAGE "https://kestrova.example/" CACHE STRING "Web page the copyright label opens (http or https)")
if(NOT KESTROVA_MAKER_PAGE MATCHES "^https?://[^ \"]+$")
    message(FATAL_ERROR "KESTROVA_MAKER_PAGE must be an http or https address")
endif()
