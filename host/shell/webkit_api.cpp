/*
 * Loads the web view library at run time and fills one table of function pointers, through which
 * callers reach WebKitGTK, JavaScriptCore and libsoup. The loader opens the library, looks up each
 * symbol into a local table and publishes that table only when no lookup failed. Callers must
 * therefore see the load return true before they call through the accessor's table.
 */
#include "webkit_api.h"

#include <dlfcn.h>

namespace ztr::shell {

namespace {
// Zero-initialised, so every pointer is null until a load succeeds.
WebKitApi api{};
}

const WebKitApi& webkit() { return api; }

bool loadWebKit(const char* soname, std::string& error) {
    // RTLD_LOCAL: nothing of it leaks into the global symbol namespace.
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    // dlerror may return null, and a std::string must not be assigned from a null pointer, hence
    // the fallback text.
    if (!lib) {
        const char* e = dlerror();
        error = e ? e : "cannot load the web view library";
        return false;
    }
    // Value-initialised: a field added to the struct but not bound below stays null without
    // failing the load.
    WebKitApi t{};
    bool ok = true;
    auto bind = [&](auto& slot, const char* name) {
        void* sym = dlsym(lib, name);
        // Only the first missing symbol is reported; once ok is false, later misses leave the
        // error text alone.
        if (!sym && ok) {
            ok = false;
            error = std::string("missing ") + name + " in " + soname;
        }
        // The cast takes its type from the field, so nothing checks the declared signature against
        // the library's real one.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
    };
// The field name doubles as the symbol's tail: get_major_version with "webkit_" looks up
// webkit_get_major_version, so renaming a field breaks its lookup.
#define ZTR_BIND(field, prefix) bind(t.field, prefix #field)
    ZTR_BIND(get_major_version, "webkit_");
    ZTR_BIND(get_minor_version, "webkit_");
    ZTR_BIND(get_micro_version, "webkit_");
    ZTR_BIND(web_view_get_type, "webkit_");
    ZTR_BIND(website_data_manager_get_type, "webkit_");
    ZTR_BIND(web_context_new_with_website_data_manager, "webkit_");
    ZTR_BIND(web_context_get_security_manager, "webkit_");
    ZTR_BIND(web_context_register_uri_scheme, "webkit_");
    ZTR_BIND(web_context_set_automation_allowed, "webkit_");
    ZTR_BIND(security_manager_register_uri_scheme_as_secure, "webkit_");
    ZTR_BIND(security_manager_register_uri_scheme_as_cors_enabled, "webkit_");
    ZTR_BIND(user_content_manager_new, "webkit_");
    ZTR_BIND(user_content_manager_register_script_message_handler_with_reply, "webkit_");
    ZTR_BIND(user_content_manager_add_script, "webkit_");
    ZTR_BIND(user_script_new, "webkit_");
    ZTR_BIND(user_script_new_for_world, "webkit_");
    ZTR_BIND(user_script_unref, "webkit_");
    ZTR_BIND(script_message_reply_ref, "webkit_");
    ZTR_BIND(script_message_reply_unref, "webkit_");
    ZTR_BIND(script_message_reply_return_value, "webkit_");
    ZTR_BIND(script_message_reply_return_error_message, "webkit_");
    ZTR_BIND(web_view_get_settings, "webkit_");
    ZTR_BIND(web_view_load_uri, "webkit_");
    ZTR_BIND(web_view_get_uri, "webkit_");
    ZTR_BIND(web_view_evaluate_javascript, "webkit_");
    ZTR_BIND(settings_set_enable_developer_extras, "webkit_");
    ZTR_BIND(settings_set_enable_webgl, "webkit_");
    ZTR_BIND(settings_set_javascript_can_open_windows_automatically, "webkit_");
    ZTR_BIND(settings_set_enable_write_console_messages_to_stdout, "webkit_");
    ZTR_BIND(uri_scheme_request_get_uri, "webkit_");
    ZTR_BIND(uri_scheme_request_get_http_method, "webkit_");
    ZTR_BIND(uri_scheme_request_finish_with_response, "webkit_");
    ZTR_BIND(uri_scheme_response_new, "webkit_");
    ZTR_BIND(uri_scheme_response_set_status, "webkit_");
    ZTR_BIND(uri_scheme_response_set_content_type, "webkit_");
    ZTR_BIND(uri_scheme_response_set_http_headers, "webkit_");
    ZTR_BIND(navigation_policy_decision_get_navigation_action, "webkit_");
    ZTR_BIND(navigation_action_get_request, "webkit_");
    ZTR_BIND(uri_request_get_uri, "webkit_");
    ZTR_BIND(policy_decision_use, "webkit_");
    ZTR_BIND(policy_decision_ignore, "webkit_");
    // These fields already carry their full symbol names. dlsym on this handle also searches the
    // library's dependencies.
    bind(t.jsc_value_is_string, "jsc_value_is_string");
    bind(t.jsc_value_to_string, "jsc_value_to_string");
    bind(t.jsc_value_get_context, "jsc_value_get_context");
    bind(t.jsc_value_new_string, "jsc_value_new_string");
    bind(t.soup_message_headers_new, "soup_message_headers_new");
    bind(t.soup_message_headers_append, "soup_message_headers_append");
    bind(t.soup_message_headers_unref, "soup_message_headers_unref");
#undef ZTR_BIND
    // Checked before publishing, so the shared table never receives pointers into a library that
    // is closed here.
    if (!ok) {
        dlclose(lib);
        return false;
    }
    api = t;  // the library stays loaded for the life of the process
    return true;
}

}  // namespace ztr::shell
