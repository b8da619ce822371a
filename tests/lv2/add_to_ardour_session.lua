-- Run by ardour7-lua: makes a session in SESSION_DIR, adds every LV2 plug-in
-- named in LV2_PLUGINS (space separated) to a track of its own and prints
-- "added NAME" for each one Ardour could make and insert.
local dir = assert(os.getenv("SESSION_DIR"), "SESSION_DIR is not set")
local session = assert(create_session(dir, "lv2_plugins", 44100), "no session")
for name in string.gmatch(os.getenv("LV2_PLUGINS") or "", "%S+") do
    local tracks = session:new_audio_track(1, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    local plugin = ARDOUR.LuaAPI.new_plugin(session, "urn:effect-suite:" .. name, ARDOUR.PluginType.LV2, "")
    if plugin:isnil() then
        print("missing " .. name)
    elseif tracks:front():add_processor_by_index(plugin, 0, nil, true) ~= 0 then
        print("refused " .. name)
    else
        print("added " .. name)
    end
end
session:save_state("", false, false, false, false, false)
close_session()
