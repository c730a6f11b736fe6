<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="vk-tiles" tilewidth="48" tileheight="48" spacing="2" margin="1" tilecount="8" columns="4">
 <image source="vk-tiles.png" width="200" height="100"/>
</tileset>
