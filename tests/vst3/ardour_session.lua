-- Run by ardour7-lua: makes a session in SESSION_DIR, adds every VST 3
-- plug-in named in VST3_PLUGINS (space separated) to a track of its own, sets
-- its second parameter to 0.25, saves and closes the session, opens it again
-- and prints "restored NAME VALUE" with the value Ardour reads back.
local dir = assert(os.getenv("SESSION_DIR"), "SESSION_DIR is not set")
local names = {}
for name in string.gmatch(os.getenv("VST3_PLUGINS") or "", "%S+") do table.insert(names, name) end

local session = assert(create_session(dir, "vst3_plugins", 44100), "no session")
for _, name in ipairs(names) do
    local tracks = session:new_audio_track(1, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    local plugin = ARDOUR.LuaAPI.new_plugin(session, name, ARDOUR.PluginType.VST3, "")
    if plugin:isnil() then
        print("missing " .. name)
    elseif tracks:front():add_processor_by_index(plugin, 0, nil, true) ~= 0 then
        print("refused " .. name)
    else
        ARDOUR.LuaAPI.set_processor_param(plugin, 1, 0.25)
        print("added " .. name)
    end
end
-- The engine's processing hands the processors their changes before the save.
ARDOUR.LuaAPI.usleep(500000)
session:save_state("", false, false, false, false, false)
close_session()

session = assert(load_session(dir, "vst3_plugins"), "the saved session does not open")
for _, name in ipairs(names) do
    local route = session:route_by_name(name)
    local plugin = route:isnil() and nil or route:nth_plugin(0)
    if plugin ~= nil and not plugin:isnil() then
        print(string.format("restored %s %.6f", name, ARDOUR.LuaAPI.get_processor_param(plugin, 1)))
    end
end
close_session()
