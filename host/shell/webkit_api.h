// WebKitGTK 4.1, loaded at run time so that the host can start without it, show its runtime
// dialog and stop. Every entry point the shell uses is resolved into one table; nothing in the
// host links the library. The headers serve only for the types.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace ztr::shell {

struct WebKitApi {
    guint (*get_major_version)();
    guint (*get_minor_version)();
    guint (*get_micro_version)();
    GType (*web_view_get_type)();
    GType (*website_data_manager_get_type)();
    WebKitWebContext* (*web_context_new_with_website_data_manager)(WebKitWebsiteDataManager*);
    WebKitSecurityManager* (*web_context_get_security_manager)(WebKitWebContext*);
    void (*web_context_register_uri_scheme)(WebKitWebContext*, const gchar*,
                                            WebKitURISchemeRequestCallback, gpointer,
                                            GDestroyNotify);
    void (*web_context_set_automation_allowed)(WebKitWebContext*, gboolean);
    void (*security_manager_register_uri_scheme_as_secure)(WebKitSecurityManager*, const gchar*);
    void (*security_manager_register_uri_scheme_as_cors_enabled)(WebKitSecurityManager*,
                                                                 const gchar*);
    WebKitUserContentManager* (*user_content_manager_new)();
    gboolean (*user_content_manager_register_script_message_handler_with_reply)(
        WebKitUserContentManager*, const char*, const char*);
    void (*user_content_manager_add_script)(WebKitUserContentManager*, WebKitUserScript*);
    WebKitUserScript* (*user_script_new)(const gchar*, WebKitUserContentInjectedFrames,
                                         WebKitUserScriptInjectionTime, const gchar* const*,
                                         const gchar* const*);
    WebKitUserScript* (*user_script_new_for_world)(const gchar*, WebKitUserContentInjectedFrames,
                                                   WebKitUserScriptInjectionTime, const gchar*,
                                                   const gchar* const*, const gchar* const*);
    void (*user_script_unref)(WebKitUserScript*);
    void (*script_message_reply_ref)(WebKitScriptMessageReply*);
    void (*script_message_reply_unref)(WebKitScriptMessageReply*);
    void (*script_message_reply_return_value)(WebKitScriptMessageReply*, JSCValue*);
    void (*script_message_reply_return_error_message)(WebKitScriptMessageReply*, const char*);
    WebKitSettings* (*web_view_get_settings)(WebKitWebView*);
    void (*web_view_load_uri)(WebKitWebView*, const gchar*);
    const gchar* (*web_view_get_uri)(WebKitWebView*);
    void (*web_view_evaluate_javascript)(WebKitWebView*, const char*, gssize, const char*,
                                         const char*, GCancellable*, GAsyncReadyCallback,
                                         gpointer);
    void (*settings_set_enable_developer_extras)(WebKitSettings*, gboolean);
    void (*settings_set_enable_webgl)(WebKitSettings*, gboolean);
    void (*settings_set_javascript_can_open_windows_automatically)(WebKitSettings*, gboolean);
    void (*settings_set_enable_write_console_messages_to_stdout)(WebKitSettings*, gboolean);
    const gchar* (*uri_scheme_request_get_uri)(WebKitURISchemeRequest*);
    const gchar* (*uri_scheme_request_get_http_method)(WebKitURISchemeRequest*);
    void (*uri_scheme_request_finish_with_response)(WebKitURISchemeRequest*,
                                                    WebKitURISchemeResponse*);
    WebKitURISchemeResponse* (*uri_scheme_response_new)(GInputStream*, gint64);
    void (*uri_scheme_response_set_status)(WebKitURISchemeResponse*, guint, const gchar*);
    void (*uri_scheme_response_set_content_type)(WebKitURISchemeResponse*, const gchar*);
    void (*uri_scheme_response_set_http_headers)(WebKitURISchemeResponse*, SoupMessageHeaders*);
    WebKitNavigationAction* (*navigation_policy_decision_get_navigation_action)(
        WebKitNavigationPolicyDecision*);
    WebKitURIRequest* (*navigation_action_get_request)(WebKitNavigationAction*);
    const gchar* (*uri_request_get_uri)(WebKitURIRequest*);
    void (*policy_decision_use)(WebKitPolicyDecision*);
    void (*policy_decision_ignore)(WebKitPolicyDecision*);
    // JavaScriptCore and libsoup 3, dependencies of the web view: reached through its handle.
    gboolean (*jsc_value_is_string)(JSCValue*);
    char* (*jsc_value_to_string)(JSCValue*);
    JSCContext* (*jsc_value_get_context)(JSCValue*);
    JSCValue* (*jsc_value_new_string)(JSCContext*, const char*);
    // libsoup 3, a dependency of the web view: reached through the same handle.
    SoupMessageHeaders* (*soup_message_headers_new)(SoupMessageHeadersType);
    void (*soup_message_headers_append)(SoupMessageHeaders*, const char*, const char*);
    void (*soup_message_headers_unref)(SoupMessageHeaders*);
};

// The loaded table; valid only after loadWebKit succeeded.
const WebKitApi& webkit();

// Opens `soname` and resolves every entry. On failure returns false and sets `error`
// (the loader's message or the missing symbol); the table stays unusable.
bool loadWebKit(const char* soname, std::string& error);

}  // namespace ztr::shell
